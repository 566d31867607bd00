// Microphone capture: opens the chosen input at its own rate and channel count and turns
// every block the layer delivers into 16 kHz mono floats (level window) and 16-bit PCM
// chunks (audio queue). The capture thread polls it every 50 ms for the stop flag and for
// errors the stream reported on the layer's thread.
#pragma once

#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "audio_capture/audio_convert.h"
#include "audio_capture/audio_queue.h"
#include "audio_capture/capture_state.h"
#include "audio_capture/level_meter.h"
#include "core/stderr_line.h"
#include "platform/audio.h"

namespace rozeviz {

// What the stream's data callback holds.
struct MicSink {
  MicSink(std::uint32_t rate, std::uint32_t channel_count, std::shared_ptr<LevelWindow> window,
          std::shared_ptr<AudioQueue> out)
      : channels(channel_count), resampler(rate), level(std::move(window)), queue(std::move(out)) {}

  std::uint32_t channels;
  std::mutex resampler_mu;  // only the data callback takes it
  LinearResampler resampler;
  std::shared_ptr<LevelWindow> level;
  std::shared_ptr<AudioQueue> queue;
};

// One block from the device: to mono, to 16 kHz, into the level window, then offered to
// the queue as PCM without waiting (a full queue drops it).
void on_mic_samples(MicSink& sink, std::span<const float> interleaved);

// Texts the stream's error callback leaves for the poll.
struct StreamErrors {
  std::mutex mu;
  std::deque<std::string> texts;
};

// A started record stream that the capture thread polls for the stop flag and for errors
// the stream reported on the layer's thread.
class CaptureStream {
 public:
  enum class State { Running, Stopped };

  // The stop flag goes before a queued error: a stop that comes together with an error
  // ends the capture normally. Either way the stream is closed before this answers.
  std::expected<State, std::string> poll(const CaptureHandle& handle);

  virtual ~CaptureStream();
  CaptureStream(const CaptureStream&) = delete;
  CaptureStream& operator=(const CaptureStream&) = delete;

 protected:
  CaptureStream() = default;

  std::unique_ptr<platform::AudioRecordStream> stream_;
  std::shared_ptr<StreamErrors> errors_;
  LineWriter err_;  // writes the stream's error as it is taken; empty: nothing written
};

class MicCapture : public CaptureStream {
 public:
  // Steps up to a started stream; the error is the text the capture ends with.
  static std::expected<std::unique_ptr<MicCapture>, std::string> open(
      platform::AudioBackend& audio, std::uint64_t index, std::shared_ptr<AudioQueue> queue,
      std::shared_ptr<LevelWindow> level, const LineWriter& err);

 private:
  MicCapture() = default;
};

}  // namespace rozeviz
