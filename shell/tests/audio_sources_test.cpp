/*
 * Checks how audio sources become a device list, how a device id becomes a capture plan, and how a
 * microphone capture opens, delivers and ends. The tests script FakeAudioBackend by setting its
 * fields, call the code under test, and compare whole results, error texts and logged lines
 * included. For capture, the fake pushes frames or an error into the open stream. Converted audio
 * then shows up in the shared queue and level window, while errors and stops surface through poll,
 * which reads the stop flag in the handle.
 */
#include "audio_capture/sources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio_capture/audio_convert.h"
#include "audio_capture/mic_capture.h"
#include "fakes/fake_audio_backend.h"

namespace rozeviz {
namespace {

using testing::FakeAudioBackend;

// Collects logged lines for comparison. The writer captures this, so a Lines object must stay
// alive and in place for as long as a writer made from it may be called.
struct Lines {
  std::vector<std::string> lines;
  LineWriter writer() {
    return [this](std::string_view l) { lines.emplace_back(l); };
  }
};

// The entry that closes the expected list in each case below, even when enumeration and the
// default lookup both fail.
const AudioDevice kSystemEntry{"system:default", "System Audio (All Apps)", "system"};

TEST(ListDevices, MicrophonesInOrderThenTheSystemEntry) {
  struct Case {
    const char* what;
    std::expected<std::vector<platform::AudioSource>, std::string> sources;
    // Two layers with different meanings: an error says the lookup itself failed, while an empty
    // optional says it worked and there is no default input.
    std::expected<std::optional<platform::AudioSource>, std::string> default_in;
    std::vector<AudioDevice> expected;
    std::vector<std::string> lines;
  };
  const std::optional<platform::AudioSource> no_default;
  // Monitors are left out before numbering. With "a", a monitor and "b" listed, "b" becomes mic:1,
  // not mic:2, and having no name it is shown by its position counted from one, "Mic 2". The
  // default input stands in as mic:0 when no microphone was listed, and it has its own fallback
  // name.
  const Case cases[] = {
      {"nothing at all", std::vector<platform::AudioSource>{}, no_default, {kSystemEntry}, {}},
      {"monitors only, no default input",
       std::vector{FakeAudioBackend::monitor("spk.monitor")}, no_default, {kSystemEntry}, {}},
      {"no microphone listed, but a default input",
       std::vector<platform::AudioSource>{},
       std::optional{FakeAudioBackend::mic("usb", "USB Headset")},
       {{"mic:0", "USB Headset", "microphone"}, kSystemEntry},
       {}},
      {"default input without a readable name",
       std::vector<platform::AudioSource>{},
       std::optional{FakeAudioBackend::mic("usb")},
       {{"mic:0", "Default microphone", "microphone"}, kSystemEntry},
       {}},
      {"two microphones around a monitor, one unnamed",
       std::vector{FakeAudioBackend::mic("a", "Built-in Mic"), FakeAudioBackend::monitor("spk.monitor"),
                   FakeAudioBackend::mic("b")},
       std::optional{FakeAudioBackend::mic("a", "Built-in Mic")},
       {{"mic:0", "Built-in Mic", "microphone"}, {"mic:1", "Mic 2", "microphone"}, kSystemEntry},
       {}},
      {"enumeration fails: the default input and the system entry remain",
       std::unexpected(std::string("Connection refused")),
       std::optional{FakeAudioBackend::mic("usb", "USB Headset")},
       {{"mic:0", "USB Headset", "microphone"}, kSystemEntry},
       {"[audio_capture] failed to enumerate input devices: Connection refused"}},
      {"enumeration and default both fail",
       std::unexpected(std::string("Connection refused")),
       std::unexpected(std::string("Connection refused")),
       {kSystemEntry},
       {"[audio_capture] failed to enumerate input devices: Connection refused"}},
  };
  // A new backend and line collector per case keep a scripted failure or a logged line from
  // reaching the next one. The lines are compared as a whole, so a failing default lookup must not
  // add a second line to the enumeration error.
  for (const auto& c : cases) {
    FakeAudioBackend audio;
    audio.sources = c.sources;
    audio.default_in = c.default_in;
    Lines err;
    EXPECT_EQ(list_devices(audio, err.writer()), c.expected) << c.what;
    EXPECT_EQ(err.lines, c.lines) << c.what;
  }
}

// Compared as exact text, since parsing the JSON first would hide a change in key order. The
// quotes inside the name also show that strings are escaped.
TEST(ListDevices, JsonKeepsKeyOrder) {
  EXPECT_EQ(audio_devices_json({{"mic:0", "Mic \"A\"", "microphone"}, kSystemEntry}),
            R"j([{"id":"mic:0","name":"Mic \"A\"","device_type":"microphone"},)j"
            R"j({"id":"system:default","name":"System Audio (All Apps)","device_type":"system"}])j");
}

TEST(SourceIds, MicIndexReading) {
  struct Case {
    const char* id;
    std::optional<std::uint64_t> index;
  };
  // Text that is not a number reads as 0, and a repeated "mic:" prefix is skipped, so "mic:mic:1"
  // gives 1. Overflow is kept apart from bad text: 2^64 - 1 still fits, while one more gives no
  // index instead of 0, which would silently pick the first microphone.
  const Case cases[] = {
      {"mic:", 0},        {"mic:x", 0},     {"mic:-1", 0},    {"mic:+", 0},   {"mic:-", 0},
      {"mic:1x", 0},      {"mic: 1", 0},    {"mic:++1", 0},   {"mic:+1", 1},  {"mic:mic:1", 1},
      {"mic:mic:mic:", 0}, {"mic:007", 7},  {"mic:2", 2},
      {"mic:18446744073709551615", UINT64_MAX},
      {"mic:18446744073709551616", std::nullopt},
      {"mic:99999999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(read_mic_index(c.id), c.index) << c.id;
}

TEST(SourceIds, CaptureModeOrRefusal) {
  using R = std::expected<CapturePlan, std::string>;
  struct Case {
    const char* id;
    bool mix;
    R expected;
  };
  // The mix flag changes the plan for a microphone id but not for system audio, which already is
  // the system track. Ids are matched exactly, so a trailing space makes one unknown, and the
  // refusal repeats the id as given. An index too large for 64 bits is refused in the same way.
  const Case cases[] = {
      {"mic:2", false, CapturePlan{CaptureMode::Microphone, 2, {"mic"}}},
      {"mic:2", true, CapturePlan{CaptureMode::MicrophoneWithSystem, 2, {"mic", "system"}}},
      {"system:default", false, CapturePlan{CaptureMode::SystemAudio, 0, {"system"}}},
      {"system:default", true, CapturePlan{CaptureMode::SystemAudio, 0, {"system"}}},
      {"system:unavailable", false, std::unexpected(std::string("System audio capture is only available on Windows"))},
      {"speaker:1", false, std::unexpected(std::string("Unknown device: speaker:1"))},
      {"system:default ", false, std::unexpected(std::string("Unknown device: system:default "))},
      {"", false, std::unexpected(std::string("Unknown device: "))},
      {"mic:99999999999999999999", false,
       std::unexpected(std::string("Unknown device: mic:99999999999999999999"))},
  };
  for (const auto& c : cases) EXPECT_EQ(choose_capture_mode(c.id, c.mix), c.expected) << c.id;
}

// ---- microphone capture against the fake layer ----------------------------------------

struct MicFixture : ::testing::Test {
  FakeAudioBackend audio;
  // The capture gets shared ownership of the queue and the level window, and the fixture keeps its
  // own references to look at what was delivered.
  std::shared_ptr<AudioQueue> queue = std::make_shared<AudioQueue>();
  std::shared_ptr<LevelWindow> level = std::make_shared<LevelWindow>();
  Lines err;
  // Passed to poll by the tests. Setting its stop flag is how a test asks the capture to end.
  CaptureHandle handle;

  std::expected<std::unique_ptr<MicCapture>, std::string> open(std::uint64_t index) {
    return MicCapture::open(audio, index, queue, level, err.writer());
  }
  // Opens expecting a refusal and gives back its text. If the open succeeds, the marker string
  // makes the caller's comparison fail readably, because calling error() on an expected that holds
  // a value is undefined.
  std::string open_error(std::uint64_t index) {
    auto m = open(index);
    EXPECT_FALSE(m.has_value());
    return m ? std::string("<opened>") : m.error();
  }
};

TEST_F(MicFixture, RefusalsBeforeAnyStreamOpens) {
  audio.sources = std::vector{FakeAudioBackend::mic("a"), FakeAudioBackend::monitor("m"), FakeAudioBackend::mic("b")};
  // Index 3 is shown as input 4, and the monitor is not counted, which leaves 2 microphones.
  EXPECT_EQ(open_error(3),
            "That microphone is no longer available (input 4 of 2). Press Refresh devices and pick it again.");
  // Adding one for display must not wrap: UINT64_MAX + 1 in 64 bits would be 0, but the message
  // has to say 18446744073709551616.
  EXPECT_EQ(open_error(UINT64_MAX),
            "That microphone is no longer available (input 18446744073709551616 of 2). Press Refresh "
            "devices and pick it again.");

  audio.sources = std::vector<platform::AudioSource>{};
  EXPECT_EQ(open_error(0),
            "No microphone available on this PC. If you meant to record the call itself, pick \"Just "
            "what I hear\" to capture system audio.");
  // Counted over all three refusals, so none of them may open a stream and close it again.
  EXPECT_EQ(audio.streams_opened(), 0);
}

// Walks the steps of opening in order: read the format, check it, build the stream, start it. The
// prefix tells which step failed, and for a bad or unbuildable format it also carries the rate and
// channel count, such as 44100Hz/1ch.
TEST_F(MicFixture, FormatAndStreamFailuresCarryTheirPrefixes) {
  audio.sources = std::vector{FakeAudioBackend::mic("a")};
  struct Case {
    const char* what;
    std::expected<platform::AudioFormat, std::string> format;
    std::optional<std::string> open_error;
    std::optional<std::string> start_error;
    std::string expected;
  };
  const Case cases[] = {
      {"format unreadable", std::unexpected(std::string("No such entity")), {}, {},
       "Failed to get default input config for this mic (often means Windows microphone permission is "
       "denied for this app \u2014 check Settings > Privacy & security > Microphone): No such entity"},
      {"zero rate", platform::AudioFormat{0, 2}, {}, {},
       "Failed to build mic stream at 0Hz/2ch (device's own reported config): the device reports a "
       "sample rate of 0 Hz"},
      {"zero channels", platform::AudioFormat{48000, 0}, {}, {},
       "Failed to build mic stream at 48000Hz/0ch (device's own reported config): the device reports 0 "
       "channels"},
      {"stream not built", platform::AudioFormat{44100, 1}, std::string("Invalid argument"), {},
       "Failed to build mic stream at 44100Hz/1ch (device's own reported config): Invalid argument"},
      {"stream not started", platform::AudioFormat{44100, 1}, {}, std::string("Timeout"),
       "Failed to start mic stream: Timeout"},
  };
  // The backend is shared by all cases, so each pass overwrites all three settings; otherwise the
  // failure of an earlier case would still be active in a later one.
  for (const auto& c : cases) {
    audio.formats["a"] = c.format;
    audio.open_error = c.open_error;
    audio.start_error = c.start_error;
    EXPECT_EQ(open_error(0), c.expected) << c.what;
    // Matters most for the case that fails on start, where the stream has already been built.
    EXPECT_FALSE(audio.stream_running()) << c.what;
  }
}

TEST_F(MicFixture, IndexZeroFallsBackToTheDefaultInputOnlyWhenNothingIsListed) {
  audio.default_in = std::optional{FakeAudioBackend::mic("default-src")};
  audio.sources = std::vector{FakeAudioBackend::mic("first")};
  // The capture is a temporary that is gone after this statement. The backend still remembers what
  // was opened last, which the next check reads.
  ASSERT_TRUE(open(0).has_value());
  EXPECT_EQ(audio.last_opened()->first.id, "first");

  // With the list now empty, the same index 0 has to reach the default input, although a moment
  // ago it meant the first listed microphone.
  audio.sources = std::vector<platform::AudioSource>{};
  auto m = open(0);
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(audio.last_opened()->first.id, "default-src");
}

TEST_F(MicFixture, StreamsAtTheSourceOwnFormatAndDeliversPcm) {
  audio.sources = std::vector{FakeAudioBackend::mic("a")};
  audio.formats["a"] = platform::AudioFormat{44100, 2};
  auto mic = open(0);
  ASSERT_TRUE(mic.has_value());
  EXPECT_EQ(audio.last_opened()->second, (platform::AudioFormat{44100, 2}));
  // 441 stereo frames are 10 ms at 44100 Hz. They come out as 160 mono samples, which is 10 ms at
  // 16 kHz, and as a chunk of size 320, two per sample.
  std::vector<float> frames(441 * 2, 0.25f);
  ASSERT_TRUE(audio.feed(frames));
  // Popped without waiting, so the chunk must already be queued when feed returns.
  auto chunk = queue->try_pop();
  ASSERT_TRUE(chunk);
  EXPECT_EQ(chunk->size(), 320u);
  EXPECT_EQ(level->samples.size(), 160u);
  EXPECT_EQ((*mic)->poll(handle), MicCapture::State::Running);
}

TEST_F(MicFixture, AStreamErrorEndsTheCaptureWithTheLayerText) {
  audio.sources = std::vector{FakeAudioBackend::mic("a")};
  auto mic = open(0);
  ASSERT_TRUE(mic.has_value());
  ASSERT_TRUE(audio.fail_stream("Entity killed"));
  auto r = (*mic)->poll(handle);
  ASSERT_FALSE(r.has_value());
  // The caller gets the bare message, while the log holds the same text behind the component tag.
  EXPECT_EQ(r.error(), "FakeAudio mic stream error: Entity killed");
  EXPECT_EQ(err.lines, std::vector<std::string>{"[audio_capture] FakeAudio mic stream error: Entity killed"});
  EXPECT_FALSE(audio.stream_running());  // closed before answering
}

TEST_F(MicFixture, AStopTogetherWithAnErrorEndsNormally) {
  audio.sources = std::vector{FakeAudioBackend::mic("a")};
  auto mic = open(0);
  ASSERT_TRUE(mic.has_value());
  ASSERT_TRUE(audio.fail_stream("Entity killed"));
  // Set before the poll, so that one call finds both the stop and the error. The stop wins: the
  // result is a normal end and nothing is logged, yet the stream must still be closed.
  handle.stop.store(true);
  EXPECT_EQ((*mic)->poll(handle), MicCapture::State::Stopped);
  EXPECT_TRUE(err.lines.empty());
  EXPECT_FALSE(audio.stream_running());
}

}  // namespace
}  // namespace rozeviz
