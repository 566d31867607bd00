/*
 * Opens a microphone, passes its blocks on to the level window and the audio queue, and reports
 * how the stream ended. The two stream callbacks hold a MicSink and a StreamErrors through shared
 * pointers, so these live as long as a callback keeps them. The error callback only stores a text;
 * poll later takes it, closes the stream and returns it as the error. Once poll has closed the
 * stream, later calls answer Stopped.
 */
#include "audio_capture/mic_capture.h"

#include "audio_capture/sources.h"

#include <string>
#include <vector>

namespace rozeviz {

namespace {

// index + 1 in decimal, without wrapping at the top of the 64-bit range.
std::string ordinal_text(std::uint64_t index) {
  // Adding 1 to the largest value would wrap to 0, so that one result is written out as text.
  if (index != UINT64_MAX) return std::to_string(index + 1);
  return "18446744073709551616";
}

}  // namespace

// A stereo block of 960 floats at 48 kHz becomes 480 mono samples and then about 160 at 16 kHz.
// The level window and the queue get the same resampled data.
void on_mic_samples(MicSink& sink, std::span<const float> interleaved) {
  // Declared outside the branch because mono_view may point into it until the resampler has run.
  std::vector<float> mono;
  std::span<const float> mono_view = interleaved;
  if (sink.channels >= 2) {
    mono = downmix_to_mono(interleaved, sink.channels);
    mono_view = mono;
  }
  std::vector<float> resampled;
  {
    std::lock_guard lock(sink.resampler_mu);
    resampled = sink.resampler.resample(mono_view);
  }
  if (resampled.empty()) return;
  if (sink.level) push_level_samples(*sink.level, resampled);
  if (sink.queue) sink.queue->try_push(f32_to_pcm16_le(resampled));
}

std::expected<std::unique_ptr<MicCapture>, std::string> MicCapture::open(
    platform::AudioBackend& audio, std::uint64_t index, std::shared_ptr<AudioQueue> queue,
    std::shared_ptr<LevelWindow> level, const LineWriter& err) {
  const auto inputs = enumerate_inputs(audio, err);
  platform::AudioSource device;
  // The index counts the inputs as they are listed now. Index 0 with an empty list, which a failed
  // enumeration also gives, falls through to the default input; any other index past the end is an
  // error.
  if (index < inputs.size()) {
    device = inputs[index];
  } else if (index != 0) {
    return std::unexpected("That microphone is no longer available (input " + ordinal_text(index) +
                           " of " + std::to_string(inputs.size()) +
                           "). Press Refresh devices and pick it again.");
  } else {
    auto def = audio.default_input();
    // A failed query and a missing default input end with the same message.
    if (!def || !*def) {
      return std::unexpected(
          "No microphone available on this PC. If you meant to record the call itself, pick "
          "\"Just what I hear\" to capture system audio.");
    }
    device = **def;
  }

  auto format = audio.source_format(device);
  if (!format) {
    return std::unexpected(
        "Failed to get default input config for this mic (often means Windows microphone "
        "permission is denied for this app \u2014 check Settings > Privacy & security > "
        "Microphone): " +
        format.error());
  }
  const std::string build_prefix = "Failed to build mic stream at " +
                                   std::to_string(format->sample_rate) + "Hz/" +
                                   std::to_string(format->channels) +
                                   "ch (device's own reported config): ";
  // A zero rate would stall the resampler and a zero channel count the downmix.
  if (format->sample_rate == 0) return std::unexpected(build_prefix + "the device reports a sample rate of 0 Hz");
  if (format->channels == 0) return std::unexpected(build_prefix + "the device reports 0 channels");

  auto sink = std::make_shared<MicSink>(format->sample_rate, format->channels, std::move(level),
                                        std::move(queue));
  auto errors = std::make_shared<StreamErrors>();
  const std::string layer(audio.short_name());
  auto stream = audio.open_record_stream(
      device, *format,
      [sink](std::span<const float> frames) { on_mic_samples(*sink, frames); },
      [errors, layer](std::string description) {
        std::lock_guard lock(errors->mu);
        errors->texts.push_back(layer + " mic stream error: " + description);
      });
  if (!stream) return std::unexpected(build_prefix + stream.error());
  if (auto started = (*stream)->start(); !started)
    return std::unexpected("Failed to start mic stream: " + started.error());

  // The constructor is private, so std::make_unique cannot reach it.
  std::unique_ptr<MicCapture> mic(new MicCapture());
  mic->stream_ = std::move(*stream);
  mic->errors_ = std::move(errors);
  mic->err_ = err;
  return mic;
}

std::expected<CaptureStream::State, std::string> CaptureStream::poll(const CaptureHandle& handle) {
  if (!stream_) return State::Stopped;
  if (handle.stop.load()) {
    stream_.reset();
    return State::Stopped;
  }
  std::string text;
  {
    // The lock covers only taking the text. Writing the line and closing the stream come after its
    // release, so an error callback arriving meanwhile need not wait for them.
    std::lock_guard lock(errors_->mu);
    if (errors_->texts.empty()) return State::Running;
    text = std::move(errors_->texts.front());
    errors_->texts.pop_front();
  }
  if (err_) err_("[audio_capture] " + text);
  stream_.reset();
  return std::unexpected(text);
}

CaptureStream::~CaptureStream() = default;

}  // namespace rozeviz
