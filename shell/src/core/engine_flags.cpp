#include "core/engine_flags.h"

#include <cstdlib>
#include <malloc.h>
#include <sstream>
#include <vector>

namespace rozeviz {
namespace {

constexpr std::string_view kTimerSwitch = "--disable-background-timer-throttling";
constexpr std::string_view kFeaturesSwitch = "--disable-features=";
constexpr std::string_view kFeature = "IntensiveWakeUpThrottling";
constexpr const char* kArenaVariable = "MALLOC_ARENA_MAX";

}  // namespace

std::string with_engine_flags(std::string_view existing) {
  std::vector<std::string> words;
  std::istringstream in{std::string(existing)};
  for (std::string w; in >> w;) words.push_back(w);

  bool has_timer = false;
  bool has_features = false;
  for (auto& w : words) {
    if (w == kTimerSwitch) has_timer = true;
    if (w.starts_with(kFeaturesSwitch)) {
      has_features = true;
      const std::string_view list = std::string_view(w).substr(kFeaturesSwitch.size());
      bool listed = false;
      for (size_t start = 0; start <= list.size();) {
        const size_t comma = list.find(',', start);
        const std::string_view item = list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        if (item == kFeature) listed = true;
        if (comma == std::string_view::npos) break;
        start = comma + 1;
      }
      if (!listed) w += (list.empty() ? "" : ",") + std::string(kFeature);
    }
  }
  if (!has_timer) words.emplace_back(kTimerSwitch);
  if (!has_features) words.push_back(std::string(kFeaturesSwitch) + std::string(kFeature));

  std::string out;
  for (const auto& w : words) {
    if (!out.empty()) out += ' ';
    out += w;
  }
  return out;
}

void apply_engine_flags() {
  const char* given = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
  const std::string flags = with_engine_flags(given ? given : "");
  ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1);
  // The engine's processes read the variable when they start; this one is running already.
  if (std::getenv(kArenaVariable) == nullptr) {
    ::setenv(kArenaVariable, std::to_string(kMallocArenas).c_str(), 1);
    (void)::mallopt(M_ARENA_MAX, kMallocArenas);
  }
}

void return_large_blocks_when_freed() { (void)::mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes); }

}  // namespace rozeviz
