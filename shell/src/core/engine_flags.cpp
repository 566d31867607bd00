#include "core/engine_flags.h"

#include <algorithm>
#include <cstdlib>
#include <malloc.h>
#include <vector>

namespace rozeviz {
namespace {

constexpr std::string_view kTimerSwitch = "--disable-background-timer-throttling";
constexpr std::string_view kFeaturesSwitch = "--disable-features=";
constexpr std::string_view kFeature = "IntensiveWakeUpThrottling";
constexpr const char* kArenaVariable = "MALLOC_ARENA_MAX";
constexpr std::string_view kScriptSwitch = "--js-flags=";

// Words as the engine reads the variable: split at blanks, except inside double quotes (so
// that one switch can carry a value with blanks, like --js-flags="--a --b").
std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false;
  bool in_word = false;
  for (const char c : text) {
    if (!quoted && (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v')) {
      if (in_word) words.push_back(std::move(word));
      word.clear();
      in_word = false;
      continue;
    }
    if (c == '"') quoted = !quoted;
    word += c;
    in_word = true;
  }
  // A quote left open is closed, so that switches added after this word stay switches.
  if (quoted) word += '"';
  if (in_word) words.push_back(std::move(word));
  return words;
}

// A script engine flag's name without its dashes, its "no-" and its value, '_' read as '-'
// (the engine takes both spellings): "--no-optimize_for_size" and "--optimize-for-size"
// name the same flag.
std::string flag_name(std::string_view flag) {
  while (flag.starts_with('-')) flag.remove_prefix(1);
  if (flag.starts_with("no-") || flag.starts_with("no_")) flag.remove_prefix(3);
  flag = flag.substr(0, flag.find('='));
  std::string name(flag);
  for (auto& c : name)
    if (c == '_') c = '-';
  return name;
}

// The value of --js-flags with kScriptFlags added, except those it names already.
std::string with_script_flags(std::string_view value) {
  // The engine drops the quotes of a word wherever they stand.
  std::string unquoted(value);
  std::erase(unquoted, '"');
  std::vector<std::string> flags = words_of(unquoted);
  const size_t given = flags.size();
  for (const std::string_view ours : kScriptFlags) {
    bool named = false;
    for (size_t i = 0; i < given; ++i) named = named || flag_name(flags[i]) == flag_name(ours);
    if (!named) flags.emplace_back(ours);
  }
  std::string out;
  for (const auto& f : flags) out += (out.empty() ? "" : " ") + f;
  return out.find(' ') == std::string::npos ? out : '"' + out + '"';
}

}  // namespace

std::string with_engine_flags(std::string_view existing) {
  std::vector<std::string> words = words_of(existing);

  bool has_timer = false;
  bool has_features = false;
  bool has_script = false;
  for (auto& w : words) {
    if (w == kTimerSwitch) has_timer = true;
    if (w.starts_with(kScriptSwitch)) {
      has_script = true;
      w = std::string(kScriptSwitch) + with_script_flags(std::string_view(w).substr(kScriptSwitch.size()));
    }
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
  if (!has_script) words.push_back(std::string(kScriptSwitch) + with_script_flags(""));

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
