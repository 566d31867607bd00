// The sound system as the capture sees it: the input sources in the layer's order, the
// default input, what plays on the computer (the default output's monitor), and record
// streams that deliver interleaved 32-bit float frames through a callback. Errors are
// the layer's own texts; callers put their fixed prefixes before them.
//
// Every call may block for a bounded time (connecting to the sound server is limited),
// since `list_devices` runs on the UI thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rozeviz::platform {

struct AudioSource {
  std::string id;                          // the layer's own name of the source
  std::optional<std::string> description;  // display name; none when it cannot be read
  bool is_monitor = false;                 // records what an output plays

  bool operator==(const AudioSource&) const = default;
};

struct AudioFormat {
  std::uint32_t sample_rate = 0;  // Hz
  std::uint32_t channels = 0;

  bool operator==(const AudioFormat&) const = default;
};

// Called on the layer's own thread with whole frames of `channels` interleaved samples.
using FramesCallback = std::function<void(std::span<const float> interleaved)>;
// Called on the layer's own thread when a running stream fails; the text describes why.
using StreamErrorCallback = std::function<void(std::string description)>;

// A record stream. Built stopped; destroying it stops it, and once the destructor has
// returned no callback runs any more.
class AudioRecordStream {
 public:
  virtual ~AudioRecordStream() = default;
  virtual std::expected<void, std::string> start() = 0;
};

class AudioBackend {
 public:
  virtual ~AudioBackend() = default;

  // Short name of the layer, as stream error texts begin with it ("PulseAudio").
  virtual std::string_view short_name() const = 0;

  // Every source, monitors included, in the layer's enumeration order.
  virtual std::expected<std::vector<AudioSource>, std::string> list_sources() = 0;

  // The system's default input when it is a real input (not a monitor); none otherwise.
  virtual std::expected<std::optional<AudioSource>, std::string> default_input() = 0;

  // The monitor of the default output: what plays on the computer.
  virtual std::expected<AudioSource, std::string> default_output_monitor() = 0;

  // The source's own sample rate and channel count.
  virtual std::expected<AudioFormat, std::string> source_format(const AudioSource& source) = 0;

  // The default output's own rate and channel count; none when there is no output.
  virtual std::expected<std::optional<AudioFormat>, std::string> default_output_format() = 0;

  // Plays interleaved float frames in `format` on the default output; answers once they
  // have been played.
  virtual std::expected<void, std::string> play(AudioFormat format, std::span<const float> interleaved) = 0;

  // Builds a stream recording `source` as float frames in `format`. The layer converts the
  // sample type, and the rate and channel count when they differ from the source's own.
  virtual std::expected<std::unique_ptr<AudioRecordStream>, std::string> open_record_stream(
      const AudioSource& source, AudioFormat format, FramesCallback on_frames,
      StreamErrorCallback on_error) = 0;
};

// The sound server's sentence for an error code; a code it has no sentence for is named
// by its number.
std::string pulse_error_text(int code);

// PulseAudio (or PipeWire's PulseAudio server). `connect_bound` limits how long each call
// waits for the server to answer.
std::shared_ptr<AudioBackend> make_pulse_audio_backend(
    std::chrono::milliseconds connect_bound = std::chrono::milliseconds(2000));

}  // namespace rozeviz::platform
