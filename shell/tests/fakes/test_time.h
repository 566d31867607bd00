// Deadlines of the native tests. A wait gives up only after its deadline, so the
// deadlines are sized for a slow, busy machine: each is a quiet machine's generous
// bound times ROZEVIZ_TEST_TIME_SCALE (default 4, so a machine four times slower passes).
// Tests wait for the thing itself; these numbers only end a wait that failed.
#pragma once

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <cstdlib>
#include <thread>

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

// Waits until `done` holds, false after `bound`. Meanwhile it runs this thread's Qt
// events when an application exists: the tests' servers live there, and a server that
// is not run answers nothing (a blocked wait would starve the very thing it waits for).
template <class Done>
bool wait_until(Done&& done, std::chrono::milliseconds bound = deadline()) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));  // the poll's pace, not a stand-in for the state
  }
  return true;
}

}  // namespace rozeviz::testing
