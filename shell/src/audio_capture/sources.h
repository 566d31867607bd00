// Capture sources: the list the pages offer, the source ids they send back, and the
// capture mode an id and the mixing flag choose.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/stderr_line.h"
#include "platform/audio.h"

namespace rozeviz {

inline constexpr std::string_view kMicIdPrefix = "mic:";
inline constexpr std::string_view kSystemSourceId = "system:default";
inline constexpr std::string_view kSystemUnavailableId = "system:unavailable";
inline constexpr std::string_view kSystemSourceName = "System Audio (All Apps)";

struct AudioDevice {
  std::string id;
  std::string name;
  std::string device_type;  // "microphone" or "system"

  bool operator==(const AudioDevice&) const = default;
};

// Microphones as "mic:<i>" from the non-monitor sources in the layer's order, the default
// input as "mic:0" when there is none, then "system:default" last. Never fails: a layer
// that cannot enumerate writes one standard-error line and the list goes on without it.
std::vector<AudioDevice> list_devices(platform::AudioBackend& audio,
                                      const LineWriter& err = stderr_line_writer());

// [{"id":...,"name":...,"device_type":...}, ...]
std::string audio_devices_json(const std::vector<AudioDevice>& devices);

// The non-monitor sources, in order: what a "mic:" index counts. On failure writes the
// enumeration line and answers an empty list.
std::vector<platform::AudioSource> enumerate_inputs(platform::AudioBackend& audio,
                                                    const LineWriter& err);

// The index in the text after "mic:" (every leading "mic:" removed): an unsigned decimal
// with at most one leading "+". Empty text, a lone sign or any other character gives 0;
// a number beyond 64 bits gives none, so it is refused rather than wrapped.
std::optional<std::uint64_t> read_mic_index(std::string_view device_id);

enum class CaptureMode { Microphone, MicrophoneWithSystem, SystemAudio };

struct CapturePlan {
  CaptureMode mode = CaptureMode::Microphone;
  std::uint64_t mic_index = 0;
  std::vector<std::string> level_sources;  // "mic", "system", in report order

  bool operator==(const CapturePlan&) const = default;
};

// The mode for a source id; the error is the session's text for a refused id.
std::expected<CapturePlan, std::string> choose_capture_mode(std::string_view device_id,
                                                            bool mix_system_audio);

}  // namespace rozeviz
