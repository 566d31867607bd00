// An audio layer for unit tests: sources, formats and failures set by the test, and the
// open stream driven by the test (frames in, a stream error) from any thread.
#pragma once

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/audio.h"
#include "test_time.h"

namespace rozeviz::testing {

class FakeAudioBackend : public platform::AudioBackend {
 public:
  using AudioSource = platform::AudioSource;
  using AudioFormat = platform::AudioFormat;

  // Set by the test before use.
  std::expected<std::vector<AudioSource>, std::string> sources = std::vector<AudioSource>{};
  std::expected<std::optional<AudioSource>, std::string> default_in = std::optional<AudioSource>{};
  std::map<std::string, std::expected<AudioFormat, std::string>> formats;  // by source id
  AudioFormat default_format{48000, 2};
  std::optional<std::string> open_error;
  std::optional<std::string> start_error;
  std::optional<std::string> monitor_error;  // the default output's monitor cannot be found
  std::expected<std::optional<AudioFormat>, std::string> output_format = std::optional<AudioFormat>{};
  std::optional<std::string> play_error;

  static AudioSource mic(std::string id, std::optional<std::string> name = std::nullopt) {
    return {std::move(id), std::move(name), false};
  }
  static AudioSource monitor(std::string id) {
    std::string name = id + " monitor";
    return {std::move(id), std::move(name), true};
  }

  std::string_view short_name() const override { return "FakeAudio"; }

  std::expected<std::vector<AudioSource>, std::string> list_sources() override { return sources; }
  std::expected<std::optional<AudioSource>, std::string> default_input() override { return default_in; }
  std::expected<AudioSource, std::string> default_output_monitor() override {
    if (monitor_error) return std::unexpected(*monitor_error);
    return monitor("speaker");
  }
  std::expected<std::optional<AudioFormat>, std::string> default_output_format() override { return output_format; }
  std::expected<void, std::string> play(AudioFormat format, std::span<const float> interleaved) override {
    if (play_error) return std::unexpected(*play_error);
    std::lock_guard lock(mu_);
    played_.push_back({format, std::vector<float>(interleaved.begin(), interleaved.end())});
    return {};
  }
  std::vector<std::pair<AudioFormat, std::vector<float>>> played() {
    std::lock_guard lock(mu_);
    return played_;
  }
  std::expected<AudioFormat, std::string> source_format(const AudioSource& s) override {
    auto it = formats.find(s.id);
    if (it != formats.end()) return it->second;
    return default_format;
  }

  std::expected<std::unique_ptr<platform::AudioRecordStream>, std::string> open_record_stream(
      const AudioSource& source, AudioFormat format, platform::FramesCallback on_frames,
      platform::StreamErrorCallback on_error) override {
    if (open_error && !source.is_monitor) return std::unexpected(*open_error);
    std::lock_guard lock(mu_);
    ++opened_;
    live_[source.is_monitor] = Live{source, format, std::move(on_frames), std::move(on_error), false};
    return std::unique_ptr<platform::AudioRecordStream>(new Stream(*this, source.is_monitor));
  }

  // Hands frames to the running stream (the microphone's, or with `monitor` the default
  // output's monitor), as the layer's thread would. False when that stream is not running.
  bool feed(std::span<const float> frames, bool monitor = false) {
    std::lock_guard lock(mu_);
    auto it = live_.find(monitor);
    if (it == live_.end() || !it->second.started) return false;
    it->second.frames(frames);
    return true;
  }
  bool fail_stream(std::string description, bool monitor = false) {
    std::lock_guard lock(mu_);
    auto it = live_.find(monitor);
    if (it == live_.end() || !it->second.started) return false;
    it->second.error(std::move(description));
    return true;
  }

  bool stream_running(bool monitor = false) {
    std::lock_guard lock(mu_);
    auto it = live_.find(monitor);
    return it != live_.end() && it->second.started;
  }
  int streams_opened() {
    std::lock_guard lock(mu_);
    return opened_;
  }
  std::optional<std::pair<AudioSource, AudioFormat>> last_opened() {
    std::lock_guard lock(mu_);
    return last_;
  }
  // Runs the thread's Qt events while it waits: the stream opens once the capture's
  // connection is answered, by a stand-in server that may live on this thread (a wait
  // that blocked the thread would starve the very answer it waits for).
  bool wait_for_running_stream(std::chrono::milliseconds bound = deadline(), bool monitor = false) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!stream_running(monitor)) {
      if (std::chrono::steady_clock::now() > end) return false;
      if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));  // the poll's pace
    }
    return true;
  }

 private:
  struct Live {
    AudioSource source;
    AudioFormat format;
    platform::FramesCallback frames;
    platform::StreamErrorCallback error;
    bool started;
  };

  class Stream final : public platform::AudioRecordStream {
   public:
    Stream(FakeAudioBackend& owner, bool monitor) : owner_(owner), monitor_(monitor) {}
    ~Stream() override {
      std::lock_guard lock(owner_.mu_);
      owner_.live_.erase(monitor_);  // no callback after this
    }
    std::expected<void, std::string> start() override {
      if (owner_.start_error) return std::unexpected(*owner_.start_error);
      std::lock_guard lock(owner_.mu_);
      auto& live = owner_.live_.at(monitor_);
      live.started = true;
      owner_.last_ = std::make_pair(live.source, live.format);
      return {};
    }

   private:
    FakeAudioBackend& owner_;
    bool monitor_;
  };

  std::mutex mu_;
  std::map<bool, Live> live_;  // by whether it records a monitor
  std::vector<std::pair<AudioFormat, std::vector<float>>> played_;
  std::optional<std::pair<AudioSource, AudioFormat>> last_;
  int opened_ = 0;
};

}  // namespace rozeviz::testing
