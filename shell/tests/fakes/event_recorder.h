// Records events from any thread, in the order they were sent, and lets a test wait for
// one. Waiting can pump the Qt event loop of the calling thread, for tests whose server
// side lives there.
#pragma once

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "load/extraction_store.h"
#include "test_time.h"

namespace rozeviz::testing {

struct RecordedEvent {
  std::string name;
  std::string payload;
  bool operator==(const RecordedEvent&) const = default;
};

class EventRecorder {
 public:
  // Called with each event as it arrives, on the emitting thread (before it is recorded).
  std::function<void(const RecordedEvent&)> on_event;
  // When set, the emitter answers this error (after recording the event).
  std::optional<std::string> fail_with;

  EventEmitter emitter() {
    return [this](std::string_view name, std::string payload) -> std::expected<void, std::string> {
      RecordedEvent e{std::string(name), std::move(payload)};
      if (on_event) on_event(e);
      {
        std::lock_guard lock(mu_);
        events_.push_back(e);
      }
      cv_.notify_all();
      if (fail_with) return std::unexpected(*fail_with);
      return {};
    };
  }

  std::vector<RecordedEvent> all() {
    std::lock_guard lock(mu_);
    return events_;
  }
  // The events other than `audio:level`, which come thirty times a second.
  std::vector<RecordedEvent> without_levels() {
    std::vector<RecordedEvent> out;
    for (auto& e : all())
      if (e.name != "audio:level") out.push_back(e);
    return out;
  }
  std::vector<std::string> names_without_levels() {
    std::vector<std::string> out;
    for (auto& e : without_levels()) out.push_back(e.name);
    return out;
  }
  std::size_t count(std::string_view name) {
    std::size_t n = 0;
    for (auto& e : all()) n += e.name == name;
    return n;
  }

  // Waits (pumping this thread's Qt events when an application exists) until `done`
  // holds; false after `bound`.
  bool wait_until(const std::function<bool()>& done,
                  std::chrono::milliseconds bound = deadline()) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      if (QCoreApplication::instance()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::unique_lock lock(mu_);
        cv_.wait_for(lock, std::chrono::milliseconds(2));
      } else {
        std::unique_lock lock(mu_);
        cv_.wait_for(lock, std::chrono::milliseconds(10));
      }
    }
    return true;
  }
  bool wait_for(std::string_view name, std::size_t n = 1,
                std::chrono::milliseconds bound = deadline()) {
    return wait_until([&] { return count(name) >= n; }, bound);
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<RecordedEvent> events_;
};

// One QCoreApplication for the whole test binary, made on first use on the main thread.
inline void ensure_qt_app() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "rozeviz_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
}

}  // namespace rozeviz::testing
