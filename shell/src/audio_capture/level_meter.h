// Level meters: each active source keeps its latest 768 samples (48 ms at 16 kHz); a
// reporter turns each window into 24 bar heights about thirty times a second.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/events.h"

namespace rozeviz {

inline constexpr std::size_t kLevelWindowSamples = 768;
inline constexpr std::size_t kLevelBars = 24;
inline constexpr std::string_view AUDIO_LEVEL_EVENT = "audio:level";

struct LevelWindow {
  std::mutex mu;
  std::vector<float> samples;  // at most kLevelWindowSamples, oldest first
};

using LevelBars = std::array<float, kLevelBars>;

// Appends and keeps the last 768.
void push_level_samples(LevelWindow& window, std::span<const float> samples);

// Bar i covers ceil(n / 24) samples from i * that; its height is the range's RMS times 3,
// limited to [0, 1]; an empty range (or window) gives 0.
LevelBars level_bars(LevelWindow& window);

// {"source": ..., "bars": [...24 numbers]}
std::string audio_level_payload(std::string_view source, const LevelBars& bars);

using LevelSources = std::vector<std::pair<std::string, std::shared_ptr<LevelWindow>>>;

// One pass of the reporter: an `audio:level` per source, in list order. A failed emit is
// ignored. The capture thread calls this every 33 ms until the stop flag is set.
void report_levels(const LevelSources& sources, const EventEmitter& emitter);

}  // namespace rozeviz
