/*
 * Checks how selected text is read from the desktop: wait for the shortcut keys to come up, ask
 * for the text, then trim it and check its length. The fake desktop's clock moves only when the
 * reader sleeps, so the waits are exact and cost no real time. The last test runs the background
 * version, where a gate holds one read open while a second is tried.
 */
#include "selection/selection_reader.h"
#include "fakes/test_time.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>

namespace {

using namespace rozeviz;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Key state, the selection's owner and a clock that only moves when the reader sleeps.
struct FakeDesktop final : SelectionPorts {
  Clock::time_point t{};
  Clock::duration keys_held_for = 0ms;
  Read answer;
  std::chrono::milliseconds asked_budget{0};
  int reads = 0;

  // The keys count as held from time zero until keys_held_for has passed. Since sleep_for alone
  // moves the clock, a reader that polled without sleeping would never see them come up.
  bool shortcut_keys_down() override { return t - Clock::time_point{} < keys_held_for; }
  Read selected_text(std::chrono::milliseconds budget) override {
    ++reads;
    asked_budget = budget;
    return answer;
  }
  Clock::time_point now() override { return t; }
  void sleep_for(std::chrono::milliseconds d) override { t += d; }
};

SelectionPorts::Read text(std::string s) { return {SelectionPorts::Answer::Text, std::move(s)}; }

TEST(SelectionRead, WaitsForTheShortcutKeysThenReads) {
  FakeDesktop d;
  d.keys_held_for = 300ms;
  d.answer = text("Dallas TX to Atlanta GA");
  EXPECT_EQ(read_selected_text(d), (SelectionResult{true, "Dallas TX to Atlanta GA"}));
  EXPECT_GE(d.t - Clock::time_point{}, 300ms);
  // The time spent waiting for the keys is not taken off: after 300 ms the read still gets the
  // full 600 ms.
  EXPECT_EQ(d.asked_budget, 600ms);
}

TEST(SelectionRead, KeysHeldTwoSecondsGiveUpWithoutReading) {
  FakeDesktop d;
  d.keys_held_for = 2s;
  d.answer = text("never read");
  EXPECT_EQ(read_selected_text(d), (SelectionResult{false, kSelectionKeysHeldText}));
  EXPECT_EQ(d.reads, 0);
  // The reader must stop well before the keys come up at 2000 ms; 1520 ms of fake time is the most
  // it may use.
  EXPECT_LE(d.t - Clock::time_point{}, 1520ms);
}

TEST(SelectionRead, NothingOrTooLargeSelected) {
  FakeDesktop d;
  d.answer = {SelectionPorts::Answer::Nothing, {}};
  EXPECT_EQ(read_selected_text(d), (SelectionResult{false, kSelectionNothingText}));
  d.answer = {SelectionPorts::Answer::TooLarge, {}};
  EXPECT_EQ(read_selected_text(d), (SelectionResult{false, kSelectionTooLongText}));
}

// The limit is 4000 code points, counted after trimming and not in bytes. 4000 two-byte letters
// (8000 bytes) pass with whitespace around them, one more "x" makes 4001 and fails, and so do 4001
// emoji.
TEST(SelectionText, TrimsAndCountsCodePoints) {
  const std::string four_thousand_e_acute = [] {
    std::string s;
    for (int i = 0; i < 4000; ++i) s += "\xC3\xA9";  // 2 bytes, one code point
    return s;
  }();
  const std::string emoji_4001 = [] {
    std::string s;
    for (int i = 0; i < 4001; ++i) s += "\xF0\x9F\x9A\x9A";  // outside the BMP: one code point
    return s;
  }();
  struct Case {
    std::string in;
    SelectionResult want;
  };
  const Case cases[] = {
      {"  \n\t Rate $2,400 \r\n", {true, "Rate $2,400"}},
      {" \n \t\r\n  ", {false, kSelectionNothingText}},
      {"\xE2\x80\x83\xC2\xA0", {false, kSelectionNothingText}},  // em space, no-break space
      {"", {false, kSelectionNothingText}},
      {"\n" + four_thousand_e_acute + "  ", {true, four_thousand_e_acute}},
      {four_thousand_e_acute + "x", {false, kSelectionTooLongText}},
      {emoji_4001, {false, kSelectionTooLongText}},
  };
  // Prints just the first 20 bytes of the input, as some cases are many thousands long.
  for (const auto& c : cases) EXPECT_EQ(validate_selection_text(c.in), c.want) << c.in.substr(0, 20);
}

// Its answer waits until the test lets it go.
struct GatedDesktop final : SelectionPorts {
  // A shared future can be copied into each desktop the factory makes, and every copy waits for
  // the same release.
  std::shared_future<void> gate;
  explicit GatedDesktop(std::shared_future<void> g) : gate(std::move(g)) {}
  bool shortcut_keys_down() override { return false; }
  Read selected_text(std::chrono::milliseconds) override {
    gate.wait();
    return text("  Chicago to Denver  ");
  }
  Clock::time_point now() override { return Clock::now(); }
  void sleep_for(std::chrono::milliseconds) override {}
};

TEST(SelectionReadsTest, ASecondPressWhileOneRunsIsDropped) {
  SelectionReads reads;
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  std::mutex mu;
  std::condition_variable cv;
  std::vector<SelectionResult> delivered;
  // Runs on another thread: start() has to return while the gate is still closed, so the results
  // are guarded by the mutex.
  auto deliver = [&](SelectionResult r) {
    std::lock_guard l(mu);
    EXPECT_FALSE(reads.in_progress());  // cleared before the result goes out
    delivered.push_back(std::move(r));
    cv.notify_all();
  };
  auto make = [&] { return std::make_unique<GatedDesktop>(gate); };
  EXPECT_TRUE(reads.start(make, deliver));
  EXPECT_FALSE(reads.start(make, deliver));
  // The gate opens only after the second start was refused, so the first read was certainly still
  // running at that point.
  release.set_value();
  std::unique_lock l(mu);
  ASSERT_TRUE(cv.wait_for(l, rozeviz::testing::deadline(), [&] { return !delivered.empty(); }));
  // One entry shows that the second press was dropped and not queued, and the missing outer spaces
  // show that the text was trimmed on the way.
  EXPECT_EQ(delivered, (std::vector<SelectionResult>{{true, "Chicago to Denver"}}));
  l.unlock();
  // Idle again: the next press starts a read; no display at all reads as nothing selected.
  std::promise<void> done;
  EXPECT_TRUE(reads.start([] { return std::unique_ptr<SelectionPorts>(); },
                          [&](SelectionResult r) {
                            EXPECT_EQ(r, (SelectionResult{false, kSelectionNothingText}));
                            done.set_value();
                          }));
  // The callback holds a reference to the local promise, so the test has to wait for it before
  // leaving.
  EXPECT_EQ(done.get_future().wait_for(rozeviz::testing::deadline()), std::future_status::ready);
}

}  // namespace
