// What plays on the computer: a record stream on the default output's monitor, taken at
// the start (a later change of the default output does not move it), asked for as 16 kHz
// mono floats so that the sound server does the conversion. Every block goes into the
// "system" level window and, as PCM, to the queue without waiting.
//
// The sound layer's failures carry the prefixes the capture reports them with:
//   the default output or its monitor cannot be found  "Failed to get default render device: "
//   the record stream cannot be opened                 "AudioClient init failed: "
//   the record stream cannot be started                "Failed to start stream: "
//   the running stream fails                           "Failed to read from device: "
#pragma once

#include <expected>
#include <memory>
#include <span>
#include <string>

#include "audio_capture/mic_capture.h"

namespace rozeviz {

inline constexpr platform::AudioFormat kSystemCaptureFormat{16000, 1};

// One block of the monitor, already 16 kHz mono.
void on_system_samples(LevelWindow* level, AudioQueue* queue, std::span<const float> samples);

class SystemCapture : public CaptureStream {
 public:
  static std::expected<std::unique_ptr<SystemCapture>, std::string> open(
      platform::AudioBackend& audio, std::shared_ptr<AudioQueue> queue, std::shared_ptr<LevelWindow> level);

 private:
  SystemCapture() = default;
};

}  // namespace rozeviz
