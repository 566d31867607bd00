/*
 * Renders two overlapping decaying tones into a float buffer and hands the whole buffer to the
 * audio backend in one call. The output format is asked for first, because its rate and channel
 * count set the buffer's size.
 */
#include "chime/chime.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace rozeviz {

std::uint64_t chime_samples(std::uint64_t n, float rate, std::uint32_t channels, std::span<float> out) {
  constexpr float kOmega1 = 5529.203125f;       // 2π × 880 Hz
  constexpr float kOmega2 = 8284.3798828125f;  // 2π × 1318.5 Hz
  if (channels == 0) channels = 1;
  for (std::size_t first = 0; first < out.size(); first += channels, ++n) {
    const float t = static_cast<float>(n) / rate;
    float s = 0.0f;
    // The ramp rises from 0 to 1 over the first 10 ms, so the tone starts from silence rather than
    // with a click. At t = 0.005 the ramp gives 0.5.
    if (t >= 0.0f && t < 0.35f) s += std::sin(kOmega1 * t) * std::min(t / 0.01f, 1.0f) * std::exp(-7.0f * t);
    const float u = t - 0.18f;
    if (u >= 0.0f && u < 0.45f) s += std::sin(kOmega2 * u) * std::min(u / 0.01f, 1.0f) * std::exp(-7.0f * u);
    s = std::clamp(s * 0.18f, -1.0f, 1.0f);
    const std::size_t last = std::min(out.size(), first + channels);
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(first), out.begin() + static_cast<std::ptrdiff_t>(last), s);
  }
  return n;
}

std::expected<void, std::string> play_chime(platform::AudioBackend& audio) {
  auto format = audio.default_output_format();
  if (!format) return std::unexpected(format.error());
  // The outer result is a failed query; an empty inner value is a query that worked but found no
  // device.
  if (!*format) return std::unexpected("no output device");
  const auto [rate, channels] = **format;
  if (rate == 0 || channels == 0) return std::unexpected("no output device");
  // At 48000 Hz this is 38400 frames; the second tone ends at 0.63 s, so the rest is silence.
  const auto frames = static_cast<std::size_t>(std::lround(kChimeSeconds * rate));
  std::vector<float> samples(frames * channels);
  chime_samples(0, static_cast<float>(rate), channels, samples);
  return audio.play(**format, samples);
}

void chime_thread_main(platform::AudioBackend& audio, const LineWriter& err) {
  auto played = play_chime(audio);
  if (!played && err) err("[chime] could not play: " + played.error());
}

}  // namespace rozeviz
