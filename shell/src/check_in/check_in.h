// The check-in: after twenty minutes of capture the dispatcher is asked whether the call
// is still going on (a chime, the main window brought forward, `capture:check-in`); an
// answer starts the twenty minutes again, and a question left unanswered for a minute
// stops the capture. One watchdog per capture, on a thread of its own, ticking every
// 500 ms; it ends with its capture.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "audio_capture/capture_state.h"
#include "core/events.h"

namespace rozeviz {

inline constexpr std::string_view CAPTURE_CHECK_IN_EVENT = "capture:check-in";

struct CheckInTimings {
  std::chrono::milliseconds tick{500};
  std::chrono::seconds ask_after{1200};     // of capture, or since the last answer
  std::chrono::seconds answer_within{60};
};

// {"state":"asking","answerWithinSeconds":60}, {"state":"answered"}, {"state":"stopped"}
std::string check_in_asking_json(std::chrono::seconds answer_within);
std::string check_in_state_json(std::string_view state);

// What the watchdog reaches outside itself.
struct CheckInHooks {
  std::function<bool()> is_current;      // the watched capture is still the current one
  std::function<void()> end_if_current;  // ends it (and sends capture:state false) if so
  std::function<void()> start_chime;     // on a thread of its own, not waited for
  std::function<void()> raise_main;      // show, focus and ask for attention; posted
  EventEmitter emitter;
};

class CheckInWatchdog {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  CheckInWatchdog(const CheckInState& answers, CheckInHooks hooks, CheckInTimings timings, Clock now);

  // One tick, after the 500 ms sleep. False once the watchdog is over.
  bool tick();

 private:
  void send(const std::string& payload);

  const CheckInState& answers_;
  CheckInHooks hooks_;
  CheckInTimings timings_;
  Clock now_;
  std::chrono::steady_clock::time_point start_;
  std::optional<std::chrono::steady_clock::time_point> asked_at_;
  std::uint64_t answers_when_asked_ = 0;
};

// Asks: the chime, the main window, then the event to every window.
void ask_check_in(const CheckInHooks& hooks, std::chrono::seconds answer_within);

// Runs a watchdog on a detached thread until its capture is over.
void spawn_check_in_watchdog(const CheckInState& answers, CheckInHooks hooks, CheckInTimings timings);

// The shortened periods of the end-to-end tests, from ROZEVIZ_TEST_CHECK_IN ("ASK/ANSWER"
// in seconds); the usual ones when unset or unreadable.
CheckInTimings check_in_timings_from(std::optional<std::string> setting);

}  // namespace rozeviz
