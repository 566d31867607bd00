/*
 * Lists the audio sources on offer and turns a chosen id back into a capture plan. list_devices
 * numbers microphones by their position in enumerate_inputs, and read_mic_index recovers that
 * position, so an id holds only while the order stays the same. choose_capture_mode checks the
 * form of an id, not whether the device is still there.
 */
#include "audio_capture/sources.h"

#include <cstdio>
#include <string>

#include "core/json/json_value.h"

namespace rozeviz {

std::vector<platform::AudioSource> enumerate_inputs(platform::AudioBackend& audio,
                                                    const LineWriter& err) {
  std::vector<platform::AudioSource> inputs;
  auto sources = audio.list_sources();
  if (!sources) {
    if (err) err("[audio_capture] failed to enumerate input devices: " + sources.error());
    return inputs;
  }
  // Monitors are left out before counting: microphone, monitor, microphone gives "mic:0" and
  // "mic:1".
  for (auto& s : *sources)
    if (!s.is_monitor) inputs.push_back(std::move(s));
  return inputs;
}

std::vector<AudioDevice> list_devices(platform::AudioBackend& audio, const LineWriter& err) {
  std::vector<AudioDevice> out;
  const auto inputs = enumerate_inputs(audio, err);
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    out.push_back({std::string(kMicIdPrefix) + std::to_string(i),
                   inputs[i].description.value_or("Mic " + std::to_string(i + 1)), "microphone"});
  }
  // Also reached after a failed enumeration. MicCapture::open matches this entry: index 0 with no
  // inputs opens the default one.
  if (out.empty()) {
    auto def = audio.default_input();
    if (def && *def) {
      out.push_back({std::string(kMicIdPrefix) + "0",
                     (*def)->description.value_or("Default microphone"), "microphone"});
    }
  }
  out.push_back({std::string(kSystemSourceId), std::string(kSystemSourceName), "system"});
  return out;
}

std::string audio_devices_json(const std::vector<AudioDevice>& devices) {
  std::string out = "[";
  for (std::size_t i = 0; i < devices.size(); ++i) {
    if (i) out += ',';
    out += "{\"id\":";
    json::append_json_string(out, devices[i].id);
    out += ",\"name\":";
    json::append_json_string(out, devices[i].name);
    out += ",\"device_type\":";
    json::append_json_string(out, devices[i].device_type);
    out += '}';
  }
  out += ']';
  return out;
}

std::optional<std::uint64_t> read_mic_index(std::string_view id) {
  while (id.starts_with(kMicIdPrefix)) id.remove_prefix(kMicIdPrefix.size());
  if (id.starts_with('+')) id.remove_prefix(1);
  if (id.empty()) return 0;
  std::uint64_t value = 0;
  // The whole text is checked before any arithmetic, so a stray character gives 0 even after a
  // number too long for 64 bits.
  for (char c : id)
    if (c < '0' || c > '9') return 0;
  for (char c : id) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests value * 10 + digit against the limit without computing it. After 1844674407370955161 a
    // final 5 still fits and a 6 is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::expected<CapturePlan, std::string> choose_capture_mode(std::string_view device_id,
                                                            bool mix_system_audio) {
  // "mic:abc" is accepted as index 0; only a number beyond 64 bits makes a "mic:" id unknown.
  if (device_id.starts_with(kMicIdPrefix)) {
    auto index = read_mic_index(device_id);
    if (!index) return std::unexpected("Unknown device: " + std::string(device_id));
    if (mix_system_audio) return CapturePlan{CaptureMode::MicrophoneWithSystem, *index, {"mic", "system"}};
    return CapturePlan{CaptureMode::Microphone, *index, {"mic"}};
  }
  // The mixing flag has no effect here, since system audio is already the only source.
  if (device_id == kSystemSourceId) return CapturePlan{CaptureMode::SystemAudio, 0, {"system"}};
  if (device_id == kSystemUnavailableId)
    return std::unexpected("System audio capture is only available on Windows");
  return std::unexpected("Unknown device: " + std::string(device_id));
}

}  // namespace rozeviz
