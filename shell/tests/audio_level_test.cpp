/*
 * Checks how recent samples become 24 level bars and how those bars are reported. A window keeps
 * the latest 768 samples, level_bars reads it as 24 groups whose RMS is tripled and limited to 1,
 * and report_levels emits one JSON event for each source. The tests follow that order, from window
 * contents to emitted payloads.
 */
#include "audio_capture/level_meter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "fakes/event_recorder.h"

namespace rozeviz {
namespace {

// Each call starts from a new window, so no case sees samples left by another.
LevelBars bars_of(const std::vector<float>& samples) {
  LevelWindow w;
  push_level_samples(w, samples);
  return level_bars(w);
}

TEST(LevelBars, Examples) {
  // Nothing yet: 24 zeros.
  for (float b : bars_of({})) EXPECT_EQ(b, 0.0f);

  // A steady 0.1 reads 0.3 everywhere; 0.5 (RMS above 1/3) is limited to 1.
  for (float b : bars_of(std::vector<float>(768, 0.1f))) EXPECT_FLOAT_EQ(b, 0.3f);
  for (float b : bars_of(std::vector<float>(768, -0.5f))) EXPECT_EQ(b, 1.0f);
  for (float b : bars_of(std::vector<float>(768, 1.0f / 3.0f))) EXPECT_FLOAT_EQ(b, 1.0f);

  // 100 samples: bars of 5 for 0..19, nothing for 20..23.
  std::vector<float> hundred(100);
  // 100 / 24 rounds up to 5 samples a bar, which fills 20 bars. The value switches every 5
  // samples, so any other grouping would mix 0.1 and 0.2 in one bar.
  for (std::size_t i = 0; i < 100; ++i) hundred[i] = (i / 5) % 2 ? 0.2f : 0.1f;
  auto b = bars_of(hundred);
  for (std::size_t i = 0; i < 20; ++i) EXPECT_FLOAT_EQ(b[i], i % 2 ? 0.6f : 0.3f) << i;
  for (std::size_t i = 20; i < 24; ++i) EXPECT_EQ(b[i], 0.0f) << i;

  // 10 samples: one each, |sample| x 3 limited to 1.
  std::vector<float> ten = {0.1f, -0.1f, 0.2f, -0.3f, 0.5f, 0.0f, 0.01f, -0.02f, 0.3f, 1.0f};
  b = bars_of(ten);
  for (std::size_t i = 0; i < 10; ++i) EXPECT_FLOAT_EQ(b[i], std::min(1.0f, std::fabs(ten[i]) * 3.0f)) << i;
  for (std::size_t i = 10; i < 24; ++i) EXPECT_EQ(b[i], 0.0f) << i;
}

TEST(LevelWindow, KeepsTheLatest768AcrossPushes) {
  LevelWindow w;
  std::vector<float> first(600), second(400);
  for (std::size_t i = 0; i < 600; ++i) first[i] = static_cast<float>(i);
  for (std::size_t i = 0; i < 400; ++i) second[i] = static_cast<float>(600 + i);
  push_level_samples(w, first);
  push_level_samples(w, second);
  ASSERT_EQ(w.samples.size(), 768u);
  // Values equal their place in the stream: 1000 were pushed and 768 are kept, so the oldest left
  // is 1000 - 768 = 232.
  EXPECT_EQ(w.samples.front(), 232.0f);
  EXPECT_EQ(w.samples.back(), 999.0f);

  std::vector<float> big(2000, 0.0f);
  big.back() = 7.0f;
  push_level_samples(w, big);
  ASSERT_EQ(w.samples.size(), 768u);
  EXPECT_EQ(w.samples.back(), 7.0f);
}

TEST(LevelBars, NonFiniteSamplesNeverMakeANonNumber) {
  // 48 samples make 2 per bar, so the NaN falls in bar 0, which reads 0, and the infinity in bar
  // 1, which is limited to 1.
  std::vector<float> s(48, 0.1f);
  s[0] = std::numeric_limits<float>::quiet_NaN();
  s[2] = std::numeric_limits<float>::infinity();
  auto b = bars_of(s);
  EXPECT_EQ(b[0], 0.0f);
  EXPECT_EQ(b[1], 1.0f);
  EXPECT_FLOAT_EQ(b[5], 0.3f);
}

TEST(LevelPayload, SourceThenTwentyFourBars) {
  LevelBars bars{};
  bars[0] = 0.3f;
  bars[1] = 1.0f;
  bars[23] = 0.125f;
  EXPECT_EQ(audio_level_payload("mic", bars),
            "{\"source\":\"mic\",\"bars\":[0.3,1.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,"
            "0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.125]}");
}

TEST(LevelReport, OneEventPerSourceInOrderAndFailedEmitsIgnored) {
  testing::EventRecorder rec;
  rec.fail_with = "no windows";
  LevelSources sources = {{"mic", std::make_shared<LevelWindow>()},
                          {"system", std::make_shared<LevelWindow>()}};
  // Only the system source gets sound, so the two payloads differ and a swapped order would show.
  push_level_samples(*sources[1].second, std::vector<float>(768, 0.1f));
  report_levels(sources, rec.emitter());
  report_levels(sources, rec.emitter());
  auto ev = rec.all();
  ASSERT_EQ(ev.size(), 4u);
  EXPECT_EQ(ev[0].name, "audio:level");
  EXPECT_TRUE(ev[0].payload.starts_with("{\"source\":\"mic\",\"bars\":[0.0,"));
  EXPECT_TRUE(ev[1].payload.starts_with("{\"source\":\"system\",\"bars\":[0.3,"));
  // The second report starts again with the first source, although every emit before it failed.
  EXPECT_EQ(ev[2], ev[0]);
}

}  // namespace
}  // namespace rozeviz
