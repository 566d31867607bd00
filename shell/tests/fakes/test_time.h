// Deadlines of the native tests. A wait gives up only after its deadline, so the
// deadlines are sized for a slow, busy machine: each is a quiet machine's generous
// bound times ROZEVIZ_TEST_TIME_SCALE (default 4, so a machine four times slower passes).
// Tests wait for the thing itself; these numbers only end a wait that failed.
#pragma once

#include <chrono>
#include <cstdlib>

namespace rozeviz::testing {

inline double time_scale() {
  static const double scale = [] {
    const char* text = std::getenv("ROZEVIZ_TEST_TIME_SCALE");
    if (text == nullptr || *text == '\0') return 4.0;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    return (end != text && *end == '\0' && v > 0.0) ? v : 4.0;
  }();
  return scale;
}

// `bound` on this machine: the quiet bound times the scale.
inline std::chrono::milliseconds scaled(std::chrono::milliseconds bound) {
  return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(bound.count() * time_scale()));
}

// The default deadline of a wait for an event or state.
inline std::chrono::milliseconds deadline() { return scaled(std::chrono::seconds(5)); }

}  // namespace rozeviz::testing
