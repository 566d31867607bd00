// The two ends of the listen stream, apart from the socket that carries them so they can
// be driven by tests: the sender (audio chunks, keep-alives, the closing message) and the
// reader (results in, transcript events out, the final transcript kept).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "audio_capture/audio_queue.h"
#include "audio_capture/capture_state.h"
#include "core/stderr_line.h"
#include "core/events.h"

namespace rozeviz {

// The sending half of the socket.
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // False when the frame could not be handed to the connection.
  virtual bool send_binary(std::span<const std::uint8_t> bytes) = 0;
  virtual bool send_text(std::string_view text) = 0;
  // Bytes handed over and not yet written to the network.
  virtual std::int64_t unsent_bytes() const = 0;
  // The connection's own words for its last failure; may be empty.
  virtual std::string error_text() const = 0;
};

// Audio waiting in the socket's own buffer beyond which the sender stops taking chunks
// (about 2 s of 16 kHz PCM): the queue then fills and drops instead of the buffer growing
// without end behind a stalled connection.
inline constexpr std::int64_t kMaxUnsentAudioBytes = 64 * 1024;

class TranscriptionWriter {
 public:
  TranscriptionWriter(std::shared_ptr<AudioQueue> queue, FrameSink& sink,
                      std::shared_ptr<CaptureHandle> handle, EventEmitter emitter, LineWriter err);

  // Sends what the queue holds, one binary frame per chunk, as far as the socket takes
  // it; once the queue is closed and empty sends "CloseStream" and is done. Answers
  // whether a frame went out, which starts the keep-alive wait again.
  bool drain();
  // The keep-alive wait ran out with nothing sent: one "KeepAlive", unless chunks are
  // waiting or the socket has not written what it was given.
  void keepalive_due();
  // Gives up without sending anything more.
  void abandon() { done_ = true; }
  bool done() const { return done_; }

 private:
  void failed();

  std::shared_ptr<AudioQueue> queue_;
  FrameSink& sink_;
  std::shared_ptr<CaptureHandle> handle_;
  EventEmitter emitter_;
  LineWriter err_;
  bool done_ = false;
};

class TranscriptionReader {
 public:
  using Now = std::function<std::chrono::system_clock::time_point()>;
  TranscriptionReader(std::shared_ptr<CaptureHandle> handle, EventEmitter emitter, Now now);

  // One text frame: a `transcript:chunk` for every non-empty result; finals are kept.
  void on_text(std::string_view frame);
  // The stream ended (close frame, read error or end of connection). Reported as
  // `capture:error` only when the capture was still running.
  void on_end(const std::optional<std::string>& detail);
  // The stream is over without a word from the service (the close bound ran out).
  void abandon() { ended_ = true; }
  bool ended() const { return ended_; }
  const std::string& final_transcript() const { return final_; }

 private:
  std::shared_ptr<CaptureHandle> handle_;
  EventEmitter emitter_;
  Now now_;
  std::string final_;
  bool ended_ = false;
};

}  // namespace rozeviz
