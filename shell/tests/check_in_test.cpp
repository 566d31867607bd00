// The check-in watchdog against a fake clock, and the chime against the fake audio layer.
#include "check_in/check_in.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "chime/chime.h"
#include "fakes/event_recorder.h"
#include "fakes/fake_audio_backend.h"

namespace rozeviz {
namespace {

using namespace std::chrono_literals;
using testing::EventRecorder;
using testing::RecordedEvent;

// Events are compared as exact text, so key order counts. The 60 is the answer period in seconds.
const RecordedEvent kAsking{"capture:check-in", R"({"state":"asking","answerWithinSeconds":60})"};
const RecordedEvent kAnswered{"capture:check-in", R"({"state":"answered"})"};
const RecordedEvent kStoppedCheckIn{"capture:check-in", R"({"state":"stopped"})"};
const RecordedEvent kCaptureStopped{"capture:state", R"({"running":false})"};

// Runs the watchdog without a thread or real waiting: the test moves the clock and calls tick
// itself. The hooks only count or record, and the current flag stands for the watched capture
// still running.
struct WatchdogFixture : ::testing::Test {
  CheckInState answers;
  EventRecorder rec;
  // Starts at the clock's epoch, the point from which run_until measures its times.
  std::chrono::steady_clock::time_point now{};
  bool current = true;
  int chimes = 0, raised = 0;
  std::unique_ptr<CheckInWatchdog> dog;

  void SetUp() override {
    CheckInHooks hooks;
    hooks.emitter = rec.emitter();
    hooks.is_current = [this] { return current; };
    // Clears the flag before recording the event, so a second call does nothing, and the position
    // of capture:state among the recorded events shows when the capture was ended.
    hooks.end_if_current = [this] {
      if (!current) return;
      current = false;
      (void)rec.emitter()("capture:state", R"({"running":false})");
    };
    hooks.start_chime = [this] { ++chimes; };
    hooks.raise_main = [this] { ++raised; };
    dog = std::make_unique<CheckInWatchdog>(answers, std::move(hooks), CheckInTimings{}, [this] { return now; });
  }

  // Ticks every 500 ms until `until` since the start; answers whether the watchdog goes on.
  bool run_until(std::chrono::milliseconds until) {
    const auto end = std::chrono::steady_clock::time_point{} + until;
    // The end is absolute and now is kept between calls, so successive calls continue the same
    // timeline. A tick that returns false leaves the clock at that moment.
    while (now + 500ms <= end) {
      now += 500ms;
      if (!dog->tick()) return false;
    }
    return true;
  }
};

TEST_F(WatchdogFixture, AsksAfterTwentyMinutesNotBefore) {
  // 1199.5 s, the last tick before the question is due.
  EXPECT_TRUE(run_until(1199s + 500ms));
  EXPECT_TRUE(rec.all().empty());
  EXPECT_TRUE(run_until(1200s));
  EXPECT_EQ(rec.all(), std::vector<RecordedEvent>{kAsking});
  EXPECT_EQ(chimes, 1);
  EXPECT_EQ(raised, 1);
}

TEST_F(WatchdogFixture, AnAnswerCountsOnceAndTheNextQuestionComesTwentyMinutesLater) {
  ASSERT_TRUE(run_until(1200s));
  ASSERT_TRUE(run_until(1230s));
  answers.answers += 2;  // two presses during one question are one answer
  // The answer is seen on the next tick, at 1230.5 s, and the new period runs from there: nothing
  // at 2430 s, and the question comes at 2430.5 s, within the run to 2431 s.
  ASSERT_TRUE(run_until(1230s + 500ms));
  EXPECT_EQ(rec.all(), (std::vector<RecordedEvent>{kAsking, kAnswered}));
  ASSERT_TRUE(run_until(2430s));  // 1199.5 s after the answer
  EXPECT_EQ(rec.all().size(), 2u);
  ASSERT_TRUE(run_until(2431s));
  EXPECT_EQ(rec.all(), (std::vector<RecordedEvent>{kAsking, kAnswered, kAsking}));
}

TEST_F(WatchdogFixture, AnAnswerWhileNoQuestionIsOpenChangesNothing) {
  ASSERT_TRUE(run_until(600s));
  // Must neither restart the period nor emit an event, so the question still comes at 1200 s.
  answers.answers += 1;
  ASSERT_TRUE(run_until(1200s));
  EXPECT_EQ(rec.all(), std::vector<RecordedEvent>{kAsking});
}

TEST_F(WatchdogFixture, NoAnswerStopsTheCaptureAfterAMinuteStoppedFirst) {
  ASSERT_TRUE(run_until(1200s));
  // Asked at 1200 s with 60 s to answer: the tick at 1259.5 s still waits and the one at 1260 s
  // stops. The check-in event has to come before capture:state.
  EXPECT_TRUE(run_until(1259s + 500ms));
  EXPECT_FALSE(run_until(1260s));
  EXPECT_EQ(rec.all(), (std::vector<RecordedEvent>{kAsking, kStoppedCheckIn, kCaptureStopped}));
}

TEST_F(WatchdogFixture, ACaptureThatEndsWithNoQuestionOpenEndsTheWatchdogSilently) {
  ASSERT_TRUE(run_until(100s));
  current = false;
  EXPECT_FALSE(run_until(100s + 500ms));
  EXPECT_TRUE(rec.all().empty());
}

// "Stop now" while asked: the watchdog counts the end as the answer.
TEST_F(WatchdogFixture, ACaptureThatEndsWhileAskedIsAnswered) {
  ASSERT_TRUE(run_until(1210s));
  current = false;
  // The end is noticed on the first tick after it, and since a question is open, the answered
  // event closes it.
  EXPECT_FALSE(run_until(1210s + 500ms));
  EXPECT_EQ(rec.all(), (std::vector<RecordedEvent>{kAsking, kAnswered}));
}

// With no output device the question is still asked, and the chime says why it is silent.
TEST(CheckInAsk, NoOutputDeviceStillAsksAndWritesTheLine) {
  testing::FakeAudioBackend audio;
  EventRecorder rec;
  std::vector<std::string> lines;
  CheckInHooks hooks;
  hooks.emitter = rec.emitter();
  // Runs the chime body on this thread, so its line is already there when ask_check_in returns.
  hooks.start_chime = [&] { chime_thread_main(audio, [&](std::string_view l) { lines.emplace_back(l); }); };
  ask_check_in(hooks, 60s);
  EXPECT_EQ(rec.all(), std::vector<RecordedEvent>{kAsking});
  EXPECT_EQ(lines, std::vector<std::string>{"[chime] could not play: no output device"});
}

// Correlating with both cosine and sine makes the result independent of the tone's phase. A sine
// of amplitude 0.1 over N samples sums to about 0.1 * N / 2, and the final factor 2 / N brings
// back 0.1.
float tone_amplitude(const std::vector<float>& mono, float rate, float hz, float from, float to) {
  // Correlation with the tone over [from, to): its amplitude in the signal.
  double re = 0, im = 0;
  const auto a = static_cast<std::size_t>(from * rate), b = static_cast<std::size_t>(to * rate);
  for (std::size_t i = a; i < b; ++i) {
    const double w = 2 * M_PI * hz * static_cast<double>(i) / rate;
    re += mono[i] * std::cos(w);
    im += mono[i] * std::sin(w);
  }
  return static_cast<float>(2 * std::hypot(re, im) / static_cast<double>(b - a));
}

TEST(Chime, TwoTonesOnEveryChannelTheSameInTimeAtAnyRate) {
  for (const float rate : {44100.0f, 48000.0f}) {
    testing::FakeAudioBackend audio;
    audio.output_format = std::optional<platform::AudioFormat>({static_cast<std::uint32_t>(rate), 2});
    ASSERT_TRUE(play_chime(audio).has_value());
    const auto played = audio.played();
    ASSERT_EQ(played.size(), 1u);
    const auto& samples = played[0].second;
    // 0.8 s at 44100 Hz is 35280 frames, so 70560 interleaved stereo samples.
    ASSERT_EQ(samples.size(), static_cast<std::size_t>(std::lround(0.8 * rate)) * 2);
    // One channel is enough for the measurements once both are shown to be equal.
    std::vector<float> mono;
    for (std::size_t i = 0; i < samples.size(); i += 2) {
      ASSERT_EQ(samples[i], samples[i + 1]);
      mono.push_back(samples[i]);
    }
    // 880 Hz alone at first, 1318.5 Hz alone after 0.35 s, silence after 0.63 s.
    EXPECT_GT(tone_amplitude(mono, rate, 880, 0.02f, 0.17f), 0.05f) << rate;
    EXPECT_LT(tone_amplitude(mono, rate, 1318.5f, 0.02f, 0.17f), 0.01f) << rate;
    EXPECT_GT(tone_amplitude(mono, rate, 1318.5f, 0.36f, 0.5f), 0.02f) << rate;
    EXPECT_LT(tone_amplitude(mono, rate, 880, 0.36f, 0.5f), 0.01f) << rate;
    const auto peak = *std::max_element(mono.begin(), mono.end());
    EXPECT_LE(peak, 0.18f * 2);
    // Exact zeros are required, so a tone that is merely fading out would fail.
    for (std::size_t i = static_cast<std::size_t>(0.64 * rate); i < mono.size(); ++i) ASSERT_EQ(mono[i], 0.0f);
  }
}

TEST(CheckInSetting, TheTestSettingShortensBothPeriodsOnlyWhenWellFormed) {
  EXPECT_EQ(check_in_timings_from(std::nullopt).ask_after, 1200s);
  const auto t = check_in_timings_from("3/4");
  EXPECT_EQ(t.ask_after, 3s);
  EXPECT_EQ(t.answer_within, 4s);
  // Missing halves, a zero, a sign or trailing text discard the whole setting, and the question
  // period returns to 1200 s.
  for (const char* bad : {"", "3", "3/", "/4", "0/4", "3/4x", "-3/4"})
    EXPECT_EQ(check_in_timings_from(std::string(bad)).ask_after, 1200s) << bad;
}

}  // namespace
}  // namespace rozeviz
