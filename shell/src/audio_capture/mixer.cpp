/*
 * Adds two PCM sources sample by sample and decides how much may go out in each round. pump_mixer
 * drains both queues into the SourceMixer, marks the sources that have ended, and offers one mixed
 * round to the output queue. mix_round uses those marks and the buffer lengths to choose between
 * waiting for the shorter source and filling it with silence.
 */
#include "audio_capture/mixer.h"

#include <algorithm>

#include "audio_capture/audio_convert.h"

namespace rozeviz {

AudioChunk pcm_to_le_bytes(std::span<const std::int16_t> samples) {
  AudioChunk out(samples.size() * 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // The unsigned copy keeps the bit pattern: -2 is 0xFFFE and goes out as FE, FF.
    const auto v = static_cast<std::uint16_t>(samples[i]);
    out[2 * i] = static_cast<std::uint8_t>(v & 0xFF);
    out[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
  }
  return out;
}

void SourceMixer::append(std::vector<std::int16_t>& buffer, std::span<const std::uint8_t> bytes) {
  const auto samples = pcm16_from_bytes(bytes);
  buffer.insert(buffer.end(), samples.begin(), samples.end());
}

std::vector<std::int16_t> SourceMixer::mix_round() {
  const std::size_t m = mic_.size();
  const std::size_t s = system_.size();
  const std::size_t lead = m > s ? m - s : s - m;
  // With 5000 and 3000 samples the lead is 2000, so 3000 go out and 2000 wait. With 5000 and 1000
  // the lead is 4000, above the tolerance, so all 5000 go out and the shorter side counts as 0 for
  // the last 4000.
  const bool aligned = !mic_closed_ && !system_closed_ && lead <= kMixAlignTolerance;
  const std::size_t n = aligned ? std::min(m, s) : std::max(m, s);
  if (n == 0) return {};

  std::vector<std::int16_t> out(n);
  for (std::size_t i = 0; i < n; ++i) {
    const int a = i < m ? mic_[i] : 0;
    const int b = i < s ? system_[i] : 0;
    // The sum is made in int, so 30000 + 10000 is clamped to 32767 instead of wrapping.
    out[i] = static_cast<std::int16_t>(std::clamp(a + b, -32768, 32767));
  }
  mic_.erase(mic_.begin(), mic_.begin() + static_cast<std::ptrdiff_t>(std::min(n, m)));
  system_.erase(system_.begin(), system_.begin() + static_cast<std::ptrdiff_t>(std::min(n, s)));
  return out;
}

bool pump_mixer(SourceMixer& mixer, AudioQueue& mic, AudioQueue& system, AudioQueue& out) {
  while (auto chunk = mic.try_pop()) mixer.add_mic(*chunk);
  // Closing must come before mix_round, so that the same pass can release what was held back.
  if (mic.closed_and_empty()) mixer.close_mic();
  while (auto chunk = system.try_pop()) mixer.add_system(*chunk);
  if (system.closed_and_empty()) mixer.close_system();
  const auto mixed = mixer.mix_round();
  // The samples have already left the mixer, so a chunk the queue does not take is not offered
  // again.
  if (!mixed.empty()) out.try_push(pcm_to_le_bytes(mixed));
  return mixer.mic_closed() && mixer.system_closed();
}

std::expected<void, std::string> mixed_result(const SourceEnd& mic, const SourceEnd& system) {
  using Kind = SourceEnd::Kind;
  if (mic.kind == Kind::Panicked) return std::unexpected("Mic capture task panicked: " + mic.text);
  if (system.kind == Kind::Panicked) return std::unexpected("System audio capture task panicked: " + system.text);
  if (mic.kind == Kind::Error) return std::unexpected(mic.text);
  if (system.kind == Kind::Error) return std::unexpected(system.text);
  return {};
}

}  // namespace rozeviz
