// An audio layer for unit tests: sources, formats and failures set by the test, and the
// open stream driven by the test (frames in, a stream error) from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio.h"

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
    return monitor("speaker");
  }
  std::expected<AudioFormat, std::string> source_format(const AudioSource& s) override {
    auto it = formats.find(s.id);
    if (it != formats.end()) return it->second;
    return default_format;
  }

  std::expected<std::unique_ptr<platform::AudioRecordStream>, std::string> open_record_stream(
      const AudioSource& source, AudioFormat format, platform::FramesCallback on_frames,
      platform::StreamErrorCallback on_error) override {
    if (open_error) return std::unexpected(*open_error);
    std::lock_guard lock(mu_);
    ++opened_;
    live_ = Live{source, format, std::move(on_frames), std::move(on_error), false};
    cv_.notify_all();
    return std::unique_ptr<platform::AudioRecordStream>(new Stream(*this));
  }

  // Hands frames to the running stream, as the layer's thread would. False when no stream
  // is running.
  bool feed(std::span<const float> frames) {
    std::lock_guard lock(mu_);
    if (!live_ || !live_->started) return false;
    live_->frames(frames);
    return true;
  }
  bool fail_stream(std::string description) {
    std::lock_guard lock(mu_);
    if (!live_ || !live_->started) return false;
    live_->error(std::move(description));
    return true;
  }

  bool stream_running() {
    std::lock_guard lock(mu_);
    return live_ && live_->started;
  }
  int streams_opened() {
    std::lock_guard lock(mu_);
    return opened_;
  }
  std::optional<std::pair<AudioSource, AudioFormat>> last_opened() {
    std::lock_guard lock(mu_);
    return last_;
  }
  bool wait_for_running_stream(std::chrono::milliseconds bound = std::chrono::seconds(10)) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, bound, [this] { return live_ && live_->started; });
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
    explicit Stream(FakeAudioBackend& owner) : owner_(owner) {}
    ~Stream() override {
      std::lock_guard lock(owner_.mu_);
      owner_.live_.reset();  // no callback after this
    }
    std::expected<void, std::string> start() override {
      if (owner_.start_error) return std::unexpected(*owner_.start_error);
      std::lock_guard lock(owner_.mu_);
      owner_.live_->started = true;
      owner_.last_ = std::make_pair(owner_.live_->source, owner_.live_->format);
      owner_.cv_.notify_all();
      return {};
    }

   private:
    FakeAudioBackend& owner_;
  };

  std::mutex mu_;
  std::condition_variable cv_;
  std::optional<Live> live_;
  std::optional<std::pair<AudioSource, AudioFormat>> last_;
  int opened_ = 0;
};

}  // namespace rozeviz::testing
