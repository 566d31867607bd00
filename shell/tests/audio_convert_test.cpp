/*
 * Checks the path a microphone block takes, first step by step and then joined. Interleaved floats
 * are averaged to mono, resampled to 16 kHz, turned into little-endian 16-bit bytes and queued for
 * sending. The resampler and the queue hold state between calls, so their tests look at call
 * sequences as well as single results. The last two tests run whole blocks through on_mic_samples
 * and read the outcome from the queue and the level window.
 */
#include "audio_capture/audio_convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "audio_capture/audio_queue.h"
#include "audio_capture/mic_capture.h"

namespace rozeviz {
namespace {

// With the default arguments each value equals its index, so a resampled value reads directly as
// the input position it was taken from.
std::vector<float> ramp(std::size_t n, float start = 0.0f, float step = 1.0f) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = start + step * static_cast<float>(i);
  return v;
}

TEST(Downmix, AveragesEachFrameIncludingAShortLastOne) {
  struct Case {
    std::vector<float> in;
    std::uint32_t channels;
    std::vector<float> out;
  };
  // A short last frame is still divided by the full channel count: the lone 0.6 of a stereo pair
  // gives 0.6 / 2 = 0.3, as if the missing sample were silence.
  const Case cases[] = {
      {{0.2f, 0.4f, 0.6f, 0.8f}, 2, {0.3f, 0.7f}},
      {{0.2f, 0.4f, 0.6f}, 2, {0.3f, 0.3f}},
      {{1.0f, -1.0f, 0.5f, 0.0f, 0.0f, 0.0f}, 3, {(1.0f - 1.0f + 0.5f) / 3.0f, 0.0f}},
      {{0.1f, 0.2f}, 1, {0.1f, 0.2f}},
      {{}, 2, {}},
      {{0.5f, 0.5f}, 0, {}},  // never opened; must not divide by zero or loop
  };
  for (const auto& c : cases) {
    auto got = downmix_to_mono(c.in, c.channels);
    ASSERT_EQ(got.size(), c.out.size()) << c.channels;
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_FLOAT_EQ(got[i], c.out[i]) << i;
  }
}

TEST(Resampler, ExamplesAtCommonRates) {
  {  // 48 kHz: every third sample, nothing carried
    LinearResampler r(48000);
    auto in = ramp(480);
    auto out = r.resample(in);
    ASSERT_EQ(out.size(), 160u);
    // The step is 48000 / 16000 = 3, so positions land on whole samples and exact equality holds
    // without rounding.
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], in[3 * i]);
    EXPECT_EQ(r.carried(), 0u);
  }
  {  // 44.1 kHz: step 2.75625, 441 in gives 160 out and leaves nothing
    LinearResampler r(44100);
    auto in = ramp(441);
    auto out = r.resample(in);
    ASSERT_EQ(out.size(), 160u);
    EXPECT_FLOAT_EQ(out[1], 2.75625f);
    // The last position is 438.24375, between samples 438 and 439. The next would be 160 * 2.75625
    // = 441, just past the block, which is why nothing is carried.
    EXPECT_NEAR(out[159], 159 * 2.75625, 1e-3);
    EXPECT_EQ(r.carried(), 0u);
  }
  {  // 8 kHz: step 0.5, n in gives 2(n - 1) and keeps the last sample
    LinearResampler r(8000);
    auto out = r.resample(ramp(10));
    // Positions run from 0 to 8.5. Position 9 waits, although it falls on a sample, because its
    // right-hand neighbour has not arrived; that sample is the one carried.
    ASSERT_EQ(out.size(), 18u);
    EXPECT_FLOAT_EQ(out[1], 0.5f);
    EXPECT_FLOAT_EQ(out[17], 8.5f);
    EXPECT_EQ(r.carried(), 1u);
  }
  {  // 16 kHz passes through untouched
    LinearResampler r(16000);
    // At step 1 an interpolating pass would hold back the last sample for its neighbour; here all
    // three come out at once.
    std::vector<float> in = {0.25f, -0.5f, std::numeric_limits<float>::quiet_NaN()};
    auto out = r.resample(in);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], 0.25f);
    EXPECT_EQ(out[1], -0.5f);
    EXPECT_TRUE(std::isnan(out[2]));
    EXPECT_EQ(r.carried(), 0u);
  }
}

// Any cut of the input into blocks, empty and one-sample blocks included, gives exactly
// the output of one call over the whole input: no sample lost, none repeated, and the
// positions keep their step across every boundary.
TEST(Resampler, OutputDoesNotDependOnHowTheInputIsCut) {
  std::mt19937 rng(20240611);
  // The list covers steps below, at and above 1. Rate 7 yields over 2000 outputs per input sample,
  // and 15999 and 16001 sit right beside the pass-through rate.
  const std::uint32_t rates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 96000, 192000, 7, 15999, 16001};
  for (std::uint32_t rate : rates) {
    for (int trial = 0; trial < 20; ++trial) {
      std::uniform_int_distribution<std::size_t> total_dist(0, 5000);
      std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
      std::vector<float> input(total_dist(rng));
      for (auto& s : input) s = sample(rng);

      LinearResampler whole(rate);
      const auto expected = whole.resample(input);

      LinearResampler split(rate);
      std::vector<float> got;
      std::size_t at = 0;
      std::uniform_int_distribution<int> kind(0, 9);
      // A zero-length block leaves the position where it is and the loop draws again, so empty
      // calls land between real ones.
      while (at < input.size()) {
        std::size_t len;
        switch (kind(rng)) {
          case 0: len = 0; break;
          case 1: len = 1; break;
          case 2: len = 2; break;
          default: len = std::uniform_int_distribution<std::size_t>(3, 1200)(rng);
        }
        len = std::min(len, input.size() - at);
        // This overload appends to its output, so got builds up the whole stream.
        split.resample(std::span<const float>(input).subspan(at, len), got);
        at += len;
      }
      ASSERT_EQ(got.size(), expected.size()) << "rate " << rate << " trial " << trial;
      // Comparing bytes is stricter than comparing floats: even a difference in the last bit or in
      // the sign of a zero fails.
      EXPECT_EQ(0, std::memcmp(got.data(), expected.data(), got.size() * sizeof(float)))
          << "rate " << rate << " trial " << trial;
      EXPECT_EQ(split.carried(), whole.carried());
      EXPECT_LE(split.carried(), 1u);
    }
  }
}

TEST(Resampler, OutputCountFollowsTheRateOverALongRun) {
  // Ten minutes at 44.1 kHz in 10 ms blocks give exactly ten minutes at 16 kHz: the
  // position does not drift however many blocks pass.
  LinearResampler r(44100);
  std::vector<float> block(441, 0.1f);
  std::size_t produced = 0;
  std::vector<float> out;
  for (int i = 0; i < 60000; ++i) {
    // Without the clear, appended samples from earlier blocks would be counted again.
    out.clear();
    r.resample(block, out);
    produced += out.size();
  }
  EXPECT_EQ(produced, 16000u * 600u);
}

// A rate of 0 would mean a step of 0, with which a position could never advance through the input.
TEST(Resampler, ZeroRateProducesNothingAndKeepsNothing) {
  LinearResampler r(0);
  EXPECT_TRUE(r.resample(ramp(1000)).empty());
  EXPECT_EQ(r.carried(), 0u);
}

TEST(Pcm16, ScalesClampsTruncatesAndZeroesNaN) {
  struct Case {
    float in;
    std::int16_t out;
  };
  // The scale is 32767 and the fraction is cut toward zero: 0.5 gives 16383.5, hence 16383, and
  // -0.5 gives -16383. So -1.0 maps to -32767, and -32768 appears only when a larger negative
  // value is clamped.
  const Case cases[] = {
      {1.0f, 32767},     {-1.0f, -32767},   {0.5f, 16383},     {-0.5f, -16383},
      {-2.0f, -32768},   {2.0f, 32767},     {0.0f, 0},         {-0.00001f, 0},
      {std::numeric_limits<float>::quiet_NaN(), 0},
      {std::numeric_limits<float>::infinity(), 32767},
      {-std::numeric_limits<float>::infinity(), -32768},
      {1e30f, 32767},    {-1.0000001f, -32767},
  };
  for (const auto& c : cases) {
    const float in[] = {c.in};
    auto bytes = f32_to_pcm16_le(in);
    ASSERT_EQ(bytes.size(), 2u);
    EXPECT_EQ(pcm16_from_bytes(bytes), std::vector<std::int16_t>{c.out}) << c.in;
  }
  const float two[] = {-2.0f, 0.5f};
  // -32768 is 0x8000 and 16383 is 0x3FFF, each written low byte first.
  EXPECT_EQ(f32_to_pcm16_le(two), (std::vector<std::uint8_t>{0x00, 0x80, 0xFF, 0x3F}));
}

TEST(Pcm16, BytesToSamplesLowByteFirstIgnoringAnOddByte) {
  const std::uint8_t bytes[] = {0x01, 0x00, 0xFF, 0xFF, 0x00, 0x80, 0x7F};
  EXPECT_EQ(pcm16_from_bytes(bytes), (std::vector<std::int16_t>{1, -1, -32768}));
}

TEST(AudioQueue, DropsWhenFullAndAfterCloseButKeepsWhatIsQueued) {
  AudioQueue q;
  int wakes = 0;
  q.set_wake([&] { ++wakes; });
  for (std::size_t i = 0; i < kAudioQueueCapacity; ++i)
    ASSERT_TRUE(q.try_push(AudioChunk{static_cast<std::uint8_t>(i & 0xFF)}));
  EXPECT_EQ(wakes, 1);  // only the first chunk into an empty queue wakes the sender
  EXPECT_FALSE(q.try_push(AudioChunk{1}));
  EXPECT_FALSE(q.try_push(AudioChunk{2}));
  EXPECT_EQ(q.size(), kAudioQueueCapacity);
  EXPECT_EQ(q.dropped(), 2u);

  auto first = q.try_pop();
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, AudioChunk{0});  // oldest first; the dropped ones never entered
  // The pop freed one slot, so a push succeeds again. The queue was not empty, so this push adds
  // no wake; the second one counted below comes from close.
  EXPECT_TRUE(q.try_push(AudioChunk{9}));

  q.close();
  EXPECT_EQ(wakes, 2);
  EXPECT_FALSE(q.try_push(AudioChunk{3}));
  EXPECT_FALSE(q.closed_and_empty());
  std::size_t left = 0;
  while (q.try_pop()) ++left;
  // One chunk was popped and one pushed since the queue was full, so closing must leave exactly a
  // full queue to drain.
  EXPECT_EQ(left, kAudioQueueCapacity);
  EXPECT_TRUE(q.closed_and_empty());
}

TEST(MicSamples, StereoBlockAt48kBecomesOneChunkAndFillsTheLevelWindow) {
  auto level = std::make_shared<LevelWindow>();
  auto queue = std::make_shared<AudioQueue>();
  MicSink sink(48000, 2, level, queue);
  // 480 stereo frames become 480 mono samples, then 160 at 16 kHz, then 320 bytes.
  std::vector<float> frames(480 * 2);
  for (std::size_t i = 0; i < 480; ++i) {
    frames[2 * i] = 0.5f;
    frames[2 * i + 1] = -0.25f;  // mono 0.125
  }
  on_mic_samples(sink, frames);
  auto chunk = queue->try_pop();
  ASSERT_TRUE(chunk);
  ASSERT_EQ(chunk->size(), 320u);
  auto samples = pcm16_from_bytes(*chunk);
  // 0.125 * 32767 is 4095.875; the cast drops the fraction just as the conversion does, giving
  // 4095.
  EXPECT_EQ(samples.front(), static_cast<std::int16_t>(0.125f * 32767));
  EXPECT_EQ(level->samples.size(), 160u);
  EXPECT_FLOAT_EQ(level->samples.back(), 0.125f);
}

TEST(MicSamples, AFullQueueLosesTheChunkWithoutBlocking) {
  auto queue = std::make_shared<AudioQueue>(2);
  // The level window may be null. At 16 kHz mono the two samples pass straight through, so each
  // call offers one chunk: two fit and three are dropped.
  MicSink sink(16000, 1, nullptr, queue);
  const float block[] = {0.1f, 0.2f};
  for (int i = 0; i < 5; ++i) on_mic_samples(sink, block);
  EXPECT_EQ(queue->size(), 2u);
  EXPECT_EQ(queue->dropped(), 3u);
}

}  // namespace
}  // namespace rozeviz
