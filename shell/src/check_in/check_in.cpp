/*
 * Watches a running capture and asks from time to time whether it should go on. A detached thread
 * sleeps and calls tick(), which moves between waiting and asked; asked_at_ tells the two apart.
 * Answers arrive as a growing counter that another thread may raise, and the watchdog only
 * compares it with the value noted when it asked.
 */
#include "check_in/check_in.h"

#include <charconv>
#include <thread>

namespace rozeviz {

std::string check_in_asking_json(std::chrono::seconds answer_within) {
  return R"({"state":"asking","answerWithinSeconds":)" + std::to_string(answer_within.count()) + "}";
}

std::string check_in_state_json(std::string_view state) {
  return R"({"state":")" + std::string(state) + R"("})";
}

CheckInWatchdog::CheckInWatchdog(const CheckInState& answers, CheckInHooks hooks, CheckInTimings timings,
                                 Clock now)
    : answers_(answers), hooks_(std::move(hooks)), timings_(timings), now_(std::move(now)), start_(now_()) {}

void CheckInWatchdog::send(const std::string& payload) {
  if (!hooks_.emitter) return;
  try {
    (void)hooks_.emitter(CAPTURE_CHECK_IN_EVENT, payload);
  } catch (...) {
    // A failed emit changes nothing: the timer alone decides the stop.
  }
}

bool CheckInWatchdog::tick() {
  using std::chrono::duration_cast;
  using std::chrono::seconds;
  const std::uint64_t answers = answers_.answers.load();
  const bool current = hooks_.is_current && hooks_.is_current();
  const auto now = now_();

  if (!asked_at_) {
    if (!current) return false;
    // The cast cuts off fractions: with a limit of 1200 s, 1199.9 s counts as 1199 and does not
    // ask yet.
    if (duration_cast<seconds>(now - start_) >= timings_.ask_after) {
      asked_at_ = now;
      // The count was read at the top of the tick, before the question goes out, so earlier
      // answers do not count and one given right after it does.
      answers_when_asked_ = answers;
      ask_check_in(hooks_, timings_.answer_within);
    }
    return true;
  }
  // The capture ended with the question open; the event lets the pages take it down.
  if (!current) {
    send(check_in_state_json("answered"));
    return false;
  }
  // Checked before the time limit, so an answer seen in the same tick as the deadline wins.
  // Several answers count as one.
  if (answers != answers_when_asked_) {
    start_ = now;
    asked_at_.reset();
    send(check_in_state_json("answered"));
    return true;
  }
  if (duration_cast<seconds>(now - *asked_at_) >= timings_.answer_within) {
    // "stopped" first, so that the pages see it before capture:state {running: false}.
    send(check_in_state_json("stopped"));
    if (hooks_.end_if_current) hooks_.end_if_current();
    return false;
  }
  return true;
}

void ask_check_in(const CheckInHooks& hooks, std::chrono::seconds answer_within) {
  if (hooks.start_chime) hooks.start_chime();
  if (hooks.raise_main) hooks.raise_main();
  if (!hooks.emitter) return;
  try {
    (void)hooks.emitter(CAPTURE_CHECK_IN_EVENT, check_in_asking_json(answer_within));
  } catch (...) {
    // Ignored, as every failed emit.
  }
}

// `answers` is captured by reference and must outlive the detached thread, which nobody joins.
void spawn_check_in_watchdog(const CheckInState& answers, CheckInHooks hooks, CheckInTimings timings) {
  std::thread([&answers, hooks = std::move(hooks), timings]() mutable {
    CheckInWatchdog watchdog(answers, std::move(hooks), timings, [] { return std::chrono::steady_clock::now(); });
    do {
      std::this_thread::sleep_for(timings.tick);
    } while (watchdog.tick());
  }).detach();
}

CheckInTimings check_in_timings_from(std::optional<std::string> setting) {
  CheckInTimings t;
  if (!setting) return t;
  const std::string& s = *setting;
  const auto slash = s.find('/');
  if (slash == std::string::npos) return t;
  unsigned ask = 0, answer = 0;
  const auto a = std::from_chars(s.data(), s.data() + slash, ask);
  const auto b = std::from_chars(s.data() + slash + 1, s.data() + s.size(), answer);
  // Both numbers must fill their side of the slash and be above zero: "5/3" gives 5 s and 3 s,
  // while "5/", "0/3" and "5/3s" keep the defaults for both.
  if (a.ec != std::errc{} || a.ptr != s.data() + slash || b.ec != std::errc{} || b.ptr != s.data() + s.size() ||
      ask == 0 || answer == 0)
    return t;
  t.ask_after = std::chrono::seconds(ask);
  t.answer_within = std::chrono::seconds(answer);
  return t;
}

}  // namespace rozeviz
