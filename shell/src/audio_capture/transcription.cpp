#include "audio_capture/transcription.h"

#include <utility>

#include "audio_capture/listen_protocol.h"

namespace rozeviz {

namespace {

void send_event(const EventEmitter& emitter, std::string_view event, std::string payload) {
  if (!emitter) return;
  try {
    (void)emitter(event, std::move(payload));
  } catch (...) {
    // A failed emit is ignored.
  }
}

}  // namespace

TranscriptionWriter::TranscriptionWriter(std::shared_ptr<AudioQueue> queue, FrameSink& sink,
                                         std::shared_ptr<CaptureHandle> handle,
                                         EventEmitter emitter, LineWriter err)
    : queue_(std::move(queue)),
      sink_(sink),
      handle_(std::move(handle)),
      emitter_(std::move(emitter)),
      err_(std::move(err)) {}

bool TranscriptionWriter::drain() {
  if (done_) return false;
  bool sent = false;
  while (sink_.unsent_bytes() < kMaxUnsentAudioBytes) {
    auto chunk = queue_->try_pop();
    if (!chunk) break;
    if (chunk->empty()) continue;  // an empty binary frame would tell the service to finish
    if (!sink_.send_binary(*chunk)) {
      failed();
      return sent;
    }
    sent = true;
  }
  if (queue_->closed_and_empty()) {
    // The end of the audio. Whether this gets out is of no consequence: the reader ends
    // either way, by the service's close or by the close bound.
    (void)sink_.send_text(kCloseStreamMessage);
    done_ = true;
  }
  return sent;
}

void TranscriptionWriter::keepalive_due() {
  if (done_) return;
  // Audio held back behind a stalled socket is no silence: a keep-alive now would only
  // queue up behind it and reach the service in a burst once the socket moves again.
  if (queue_->size() > 0 || sink_.unsent_bytes() > 0) return;
  if (!sink_.send_text(kKeepAliveMessage)) failed();
}

void TranscriptionWriter::failed() {
  done_ = true;
  if (handle_->stop.exchange(true)) return;  // already ending: nothing to add
  // The capture cannot go on without its socket. Say so, then end as after a stop, so
  // that the finals received so far still reach the page.
  std::string why = sink_.error_text();
  const std::string text =
      "Could not send audio to Deepgram: " + (why.empty() ? std::string("the connection is closed") : why);
  send_event(emitter_, CAPTURE_ERROR_EVENT, capture_error_json(text));
  if (err_) err_("[audio_capture] error: " + text);
}

TranscriptionReader::TranscriptionReader(std::shared_ptr<CaptureHandle> handle, EventEmitter emitter,
                                         Now now)
    : handle_(std::move(handle)), emitter_(std::move(emitter)), now_(std::move(now)) {}

void TranscriptionReader::on_text(std::string_view frame) {
  if (ended_) return;
  auto result = read_listen_result(frame);
  if (!result || result->transcript.empty()) return;
  const auto when = now_ ? now_() : std::chrono::system_clock::now();
  TranscriptChunk chunk{result->transcript, result->is_final, result->confidence, unix_millis(when)};
  send_event(emitter_, TRANSCRIPT_CHUNK_EVENT, transcript_chunk_json(chunk));
  if (result->is_final) {
    final_ += ' ';
    final_ += result->transcript;
  }
}

void TranscriptionReader::on_end(const std::optional<std::string>& detail) {
  if (ended_) return;
  ended_ = true;
  if (!handle_->stop.exchange(true))
    send_event(emitter_, CAPTURE_ERROR_EVENT, capture_error_json(stream_closed_text(detail)));
}

}  // namespace rozeviz
