/*
 * Capture code pushes samples into a window, and report_levels turns each window into bars and
 * then into a JSON event. The window's mutex lets the pushing and the reporting happen on
 * different threads.
 */
#include "audio_capture/level_meter.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/json/json_value.h"

namespace rozeviz {

void push_level_samples(LevelWindow& window, std::span<const float> samples) {
  std::lock_guard lock(window.mu);
  auto& s = window.samples;
  // A block this long replaces the whole window, so older samples are not copied in just to be
  // erased.
  if (samples.size() >= kLevelWindowSamples) {
    s.assign(samples.end() - kLevelWindowSamples, samples.end());
    return;
  }
  s.insert(s.end(), samples.begin(), samples.end());
  if (s.size() > kLevelWindowSamples) s.erase(s.begin(), s.end() - kLevelWindowSamples);
}

LevelBars level_bars(LevelWindow& window) {
  LevelBars bars{};
  std::lock_guard lock(window.mu);
  const auto& s = window.samples;
  const std::size_t n = s.size();
  if (n == 0) return bars;
  // Rounded up so that 24 ranges always cover the window: 768 samples give 32 each. With 30
  // samples the size is 2, bars 0 to 14 use them all and the remaining ones stay 0.
  const std::size_t chunk = (n + kLevelBars - 1) / kLevelBars;
  for (std::size_t i = 0; i < kLevelBars; ++i) {
    const std::size_t start = std::min(i * chunk, n);
    const std::size_t end = std::min(start + chunk, n);
    if (start == end) continue;
    float sum = 0.0f;
    for (std::size_t k = start; k < end; ++k) sum += s[k] * s[k];
    // The factor makes quiet sound visible: an RMS of 0.2 gives 0.6, and anything from about a
    // third upwards fills the bar.
    const float h = std::sqrt(sum / static_cast<float>(end - start)) * 3.0f;
    // NaN samples would make a NaN bar; show it as silence rather than send null.
    bars[i] = std::isnan(h) ? 0.0f : std::clamp(h, 0.0f, 1.0f);
  }
  return bars;
}

namespace {

// The shortest text that reads back as the same 32-bit float.
void append_f32(std::string& out, float f) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f);
  std::string_view text(buf, static_cast<std::size_t>(end - buf));
  out += text;
  // Whole values get a fraction, so 1 is written as 1.0; an exponent form is left as it is.
  if (text.find_first_of(".e") == std::string_view::npos) out += ".0";
}

}  // namespace

std::string audio_level_payload(std::string_view source, const LevelBars& bars) {
  std::string out = "{\"source\":";
  json::append_json_string(out, source);
  out += ",\"bars\":[";
  for (std::size_t i = 0; i < bars.size(); ++i) {
    if (i) out += ',';
    append_f32(out, bars[i]);
  }
  out += "]}";
  return out;
}

void report_levels(const LevelSources& sources, const EventEmitter& emitter) {
  if (!emitter) return;
  // The bars are computed before the emitter is called, so the window's lock is not held while
  // sending.
  for (const auto& [label, window] : sources) {
    (void)emitter(AUDIO_LEVEL_EVENT, audio_level_payload(label, level_bars(*window)));
  }
}

}  // namespace rozeviz
