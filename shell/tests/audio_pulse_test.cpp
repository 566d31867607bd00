// The PulseAudio layer against whatever sound server answers on this machine. Where none
// does (CI, a bare container) the tests skip; the headless session of the end-to-end
// tests has one with null devices.
#include <gtest/gtest.h>
#include <pulse/def.h>
#include <pulse/error.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "audio_capture/sources.h"
#include "fakes/test_time.h"
#include "platform/audio.h"
#include "platform/linux/read_gather.h"

namespace rozeviz {
namespace {

std::shared_ptr<platform::AudioBackend> backend_or_skip(std::vector<platform::AudioSource>& sources) {
  auto audio = platform::make_pulse_audio_backend();
  auto listed = audio->list_sources();
  if (!listed) return nullptr;
  sources = std::move(*listed);
  return audio;
}

TEST(PulseAudioLayer, ErrorCodesWithoutASentenceAreNamedByNumber) {
  EXPECT_EQ(platform::pulse_error_text(PA_ERR_CONNECTIONREFUSED), "Connection refused");
  // libpulse gives a null pointer here; reading it into a string would abort the process.
  EXPECT_EQ(platform::pulse_error_text(PA_ERR_MAX + 7), "sound server error " + std::to_string(PA_ERR_MAX + 7));
}

// The pieces one read callback peeks, however small, go on as one block of whole frames;
// a piece that ends inside a frame keeps its part for the next wake.
TEST(PulseAudioLayer, OneBlockPerWake) {
  platform::WakeGather gather(2);
  const std::vector<float> a{1, 2, 3, 4, 5, 6}, b{7}, c{8, 9};
  std::vector<std::vector<float>> blocks;
  auto keep = [&](std::span<const float> f) { blocks.emplace_back(f.begin(), f.end()); };
  gather.add(a.data(), a.size() * sizeof(float));
  gather.add(b.data(), b.size() * sizeof(float));
  gather.add(reinterpret_cast<const char*>(c.data()), 2);  // half a sample
  gather.deliver(keep);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0], (std::vector<float>{1, 2, 3, 4, 5, 6}));
  gather.deliver(keep);  // nothing whole since: nothing delivered
  EXPECT_EQ(blocks.size(), 1u);
  gather.add(reinterpret_cast<const char*>(c.data()) + 2, 6);
  gather.deliver(keep);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[1], (std::vector<float>{7, 8}));
}

TEST(PulseAudioLayer, NoServerIsAnErrorNotAHang) {
  // An address where nothing listens: answered at once with the server's words.
  const char* old = std::getenv("PULSE_SERVER");
  std::string saved = old ? old : "";
  setenv("PULSE_SERVER", "unix:/nonexistent/rozeviz-no-server", 1);
  auto audio = platform::make_pulse_audio_backend(std::chrono::milliseconds(2000));
  auto listed = audio->list_sources();
  std::vector<std::string> lines;
  auto devices = list_devices(*audio, [&](std::string_view l) { lines.emplace_back(l); });
  if (old) setenv("PULSE_SERVER", saved.c_str(), 1); else unsetenv("PULSE_SERVER");

  ASSERT_FALSE(listed.has_value());
  EXPECT_FALSE(listed.error().empty());
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].id, "system:default");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("[audio_capture] failed to enumerate input devices: ")) << lines[0];
}

// A server that takes the connection and then says nothing: every call ends at the bound
// with its own sentence, so the window asking for the device list never freezes.
TEST(PulseAudioLayer, ASilentServerIsLeftAtTheBound) {
  char dir_template[] = "/tmp/rozeviz-pa-XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::string path = std::string(dir_template) + "/native";
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(fd, 4), 0);  // connections wait in the backlog, never answered

  const char* old = std::getenv("PULSE_SERVER");
  std::string saved = old ? old : "";
  setenv("PULSE_SERVER", ("unix:" + path).c_str(), 1);
  auto audio = platform::make_pulse_audio_backend(std::chrono::milliseconds(300));
  auto listed = audio->list_sources();
  auto def = audio->default_input();
  auto stream = audio->open_record_stream({"x", std::nullopt, false}, {48000, 2}, [](std::span<const float>) {},
                                          [](std::string) {});
  if (old) setenv("PULSE_SERVER", saved.c_str(), 1); else unsetenv("PULSE_SERVER");
  close(fd);
  unlink(path.c_str());
  rmdir(dir_template);

  const std::string text = "the sound server did not answer within 300 ms";
  ASSERT_FALSE(listed.has_value());
  EXPECT_EQ(listed.error(), text);
  ASSERT_FALSE(def.has_value());
  EXPECT_EQ(def.error(), text);
  ASSERT_FALSE(stream.has_value());
  EXPECT_EQ(stream.error(), text);
}

TEST(PulseAudioLayer, ListsSourcesAndRecordsFloatFrames) {
  std::vector<platform::AudioSource> sources;
  auto audio = backend_or_skip(sources);
  if (!audio) GTEST_SKIP() << "no PulseAudio server answers here";

  auto monitor = audio->default_output_monitor();
  ASSERT_TRUE(monitor.has_value()) << monitor.error();
  EXPECT_TRUE(monitor->is_monitor);
  bool listed = false;
  for (const auto& s : sources) listed |= s.id == monitor->id;
  EXPECT_TRUE(listed);

  auto format = audio->source_format(*monitor);
  ASSERT_TRUE(format.has_value()) << format.error();
  ASSERT_GT(format->sample_rate, 0u);
  ASSERT_GT(format->channels, 0u);

  std::atomic<std::size_t> samples{0};
  std::atomic<bool> misaligned{false};
  const auto channels = format->channels;
  auto stream = audio->open_record_stream(
      *monitor, *format,
      [&](std::span<const float> frames) {
        samples += frames.size();
        if (frames.size() % channels) misaligned = true;
      },
      [](std::string) {});
  ASSERT_TRUE(stream.has_value()) << stream.error();
  ASSERT_TRUE((*stream)->start().has_value());
  // An idle null sink renders in 2 s blocks, so the first data may take that long.
  const auto deadline = std::chrono::steady_clock::now() + testing::scaled(std::chrono::seconds(10));
  while (samples.load() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  stream->reset();
  const auto after_close = samples.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_GT(after_close, 0u);
  EXPECT_EQ(samples.load(), after_close) << "no callback after the stream is gone";
  EXPECT_FALSE(misaligned.load());

  EXPECT_FALSE(audio->source_format({"rozeviz-no-such-source", std::nullopt, false}).has_value());
}

}  // namespace
}  // namespace rozeviz
