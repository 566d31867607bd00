/*
 * Opens and starts a record stream on the default output's monitor and routes its blocks to a
 * level window and an audio queue. A failure at any step returns its text and leaves no capture
 * behind.
 */
#include "audio_capture/system_capture.h"

#include "audio_capture/audio_convert.h"

namespace rozeviz {

void on_system_samples(LevelWindow* level, AudioQueue* queue, std::span<const float> samples) {
  if (samples.empty()) return;
  if (level) push_level_samples(*level, samples);
  if (queue) queue->try_push(f32_to_pcm16_le(samples));
}

std::expected<std::unique_ptr<SystemCapture>, std::string> SystemCapture::open(
    platform::AudioBackend& audio, std::shared_ptr<AudioQueue> queue, std::shared_ptr<LevelWindow> level) {
  auto monitor = audio.default_output_monitor();
  if (!monitor) return std::unexpected("Failed to get default render device: " + monitor.error());

  auto errors = std::make_shared<StreamErrors>();
  // The callbacks own shares of the queue, the level window and the error list, so these stay
  // alive as long as the stream can call back.
  auto stream = audio.open_record_stream(
      *monitor, kSystemCaptureFormat,
      [queue, level](std::span<const float> samples) { on_system_samples(level.get(), queue.get(), samples); },
      [errors](std::string description) {
        // Locked because the callback may run on a different thread from the one that reads the
        // list.
        std::lock_guard lock(errors->mu);
        errors->texts.push_back("Failed to read from device: " + description);
      });
  if (!stream) return std::unexpected("AudioClient init failed: " + stream.error());
  if (auto started = (*stream)->start(); !started)
    return std::unexpected("Failed to start stream: " + started.error());

  // The constructor is private, so std::make_unique cannot be used here.
  std::unique_ptr<SystemCapture> capture(new SystemCapture());
  capture->stream_ = std::move(*stream);
  capture->errors_ = std::move(errors);
  return capture;
}

}  // namespace rozeviz
