// Mixing the microphone with system audio: alignment, saturation, pass-through once a
// source has ended, and which of the two results a mixed capture ends with.
#include "audio_capture/mixer.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace rozeviz {
namespace {

AudioChunk pcm(std::size_t count, std::int16_t value) {
  return pcm_to_le_bytes(std::vector<std::int16_t>(count, value));
}

TEST(Mixer, RoundsByBufferedLengths) {
  struct Case {
    const char* name;
    std::size_t mic, system;
    bool mic_closed, system_closed;
    std::size_t out, mic_left, system_left;
  };
  const Case cases[] = {
      {"aligned: the shorter length", 1600, 4000, false, false, 1600, 0, 2400},
      {"nothing from one source yet", 0, 3200, false, false, 0, 0, 3200},
      {"a lead beyond the tolerance goes out", 0, 3201, false, false, 3201, 0, 0},
      {"mic ahead by exactly the tolerance", 4200, 1000, false, false, 1000, 3200, 0},
      {"mic closed: all of the system", 0, 500, true, false, 500, 0, 0},
      {"system closed: all of the mic", 700, 200, false, true, 700, 0, 0},
  };
  for (const auto& c : cases) {
    SourceMixer mixer;
    mixer.add_mic(pcm(c.mic, 1));
    mixer.add_system(pcm(c.system, 2));
    if (c.mic_closed) mixer.close_mic();
    if (c.system_closed) mixer.close_system();
    EXPECT_EQ(mixer.mix_round().size(), c.out) << c.name;
    EXPECT_EQ(mixer.mic_buffered(), c.mic_left) << c.name;
    EXPECT_EQ(mixer.system_buffered(), c.system_left) << c.name;
  }
}

TEST(Mixer, SumsAtUnityGainAndSaturates) {
  SourceMixer mixer;
  mixer.add_mic(pcm_to_le_bytes(std::vector<std::int16_t>{30000, -30000, 100, -5}));
  mixer.add_system(pcm_to_le_bytes(std::vector<std::int16_t>{10000, -10000, 23, 5}));
  EXPECT_EQ(mixer.mix_round(), (std::vector<std::int16_t>{32767, -32768, 123, 0}));
  // Past the end of the shorter buffer the other counts as silence.
  mixer.add_mic(pcm_to_le_bytes(std::vector<std::int16_t>{7, 8, 9}));
  mixer.close_system();
  EXPECT_EQ(mixer.mix_round(), (std::vector<std::int16_t>{7, 8, 9}));
}

TEST(Mixer, PcmBytesAreLittleEndianAndAnOddByteIsDropped) {
  EXPECT_EQ(pcm_to_le_bytes(std::vector<std::int16_t>{1, -2, 0x1234}),
            (AudioChunk{0x01, 0x00, 0xFE, 0xFF, 0x34, 0x12}));
  SourceMixer mixer;
  mixer.add_mic(AudioChunk{0x01, 0x00, 0x7F});
  EXPECT_EQ(mixer.mic_buffered(), 1u);
}

// Through the queues: once the microphone's queue is closed and empty, every system
// chunk passes through unchanged, as it came.
TEST(Mixer, PassesTheOtherSourceThroughOnceOneHasEnded) {
  AudioQueue mic, system, out;
  SourceMixer mixer;
  mic.try_push(pcm(160, 100));
  system.try_push(pcm(160, 50));
  EXPECT_FALSE(pump_mixer(mixer, mic, system, out));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(*out.try_pop(), pcm(160, 150));

  mic.close();
  std::vector<std::int16_t> ramp(321);
  std::iota(ramp.begin(), ramp.end(), std::int16_t{-160});
  system.try_push(pcm_to_le_bytes(ramp));
  EXPECT_FALSE(pump_mixer(mixer, mic, system, out));
  EXPECT_EQ(*out.try_pop(), pcm_to_le_bytes(ramp));

  system.close();
  EXPECT_TRUE(pump_mixer(mixer, mic, system, out));
  EXPECT_EQ(out.size(), 0u);
}

TEST(Mixer, AFullOutputDropsTheRoundAndGoesOn) {
  AudioQueue mic, system, out(1);
  SourceMixer mixer;
  out.try_push(AudioChunk{1, 2});
  mic.try_push(pcm(10, 1));
  system.try_push(pcm(10, 1));
  pump_mixer(mixer, mic, system, out);
  EXPECT_EQ(out.dropped(), 1u);
  EXPECT_EQ(mixer.mic_buffered(), 0u);
}

TEST(Mixer, ResultPrecedence) {
  using E = SourceEnd;
  struct Case {
    E mic, system;
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {E::ok(), E::ok(), std::nullopt},
      {E::panicked("boom"), E::panicked("bang"), "Mic capture task panicked: boom"},
      {E::error("mic gone"), E::panicked("bang"), "System audio capture task panicked: bang"},
      {E::error("mic gone"), E::error("Failed to read from device: x"), "mic gone"},
      {E::ok(), E::error("Failed to read from device: x"), "Failed to read from device: x"},
      {E::error("mic gone"), E::ok(), "mic gone"},
  };
  for (const auto& c : cases) {
    const auto r = mixed_result(c.mic, c.system);
    if (!c.error) {
      EXPECT_TRUE(r.has_value());
    } else {
      ASSERT_FALSE(r.has_value()) << *c.error;
      EXPECT_EQ(r.error(), *c.error);
    }
  }
}

}  // namespace
}  // namespace rozeviz
