// Capture control against scripted sessions: the commands, and the order in which the
// state, error and transcript events reach the pages for each way a capture ends.
#include "audio_capture/capture_control.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "fakes/event_recorder.h"

namespace rozeviz {
namespace {

using testing::EventRecorder;
using testing::RecordedEvent;

const RecordedEvent kStopped{"capture:state", R"({"running":false})"};
// The expected text comes from the same JSON helpers that the program has, so these tests check
// which events come and in what order, not the JSON format. The default mix matches the false that
// request() passes.
RecordedEvent started(std::string id = "mic:0", bool mix = false) {
  return {"capture:state", capture_started_json(id, mix)};
}
RecordedEvent complete(std::string_view text) { return {"transcript:complete", transcript_complete_json(text)}; }
RecordedEvent error(std::string_view text) { return {"capture:error", capture_error_json(text)}; }

// A session whose end the test decides: it waits for the stop flag or for the test's
// word, then does what the script says.
struct Script {
  // CompleteAfterStop sends a late chunk and the full transcript; ServiceClosed sets the stop flag
  // itself, reports an error, then completes; Fail returns an error; Throw leaves by an exception.
  enum class End { CompleteAfterStop, ServiceClosed, Fail, Throw };
  End end = End::CompleteAfterStop;
  std::string error_text = "Unknown device: speaker:1";
  // When true, the stop flag alone does not end the session; it goes on until release(). That
  // stands for a capture still draining, or for one whose end the test times itself.
  bool wait_for_release = false;

  std::mutex mu;
  std::condition_variable cv;
  bool released = false;
  void release() {
    {
      // Set under the mutex, so the change cannot fall unseen between the session's check and its
      // going to sleep.
      std::lock_guard lock(mu);
      released = true;
    }
    cv.notify_all();
  }
};

// The callbacks made by services() capture this fixture, and sessions run on threads of their own.
// A test must therefore wait for the threads it started before it returns, or they would use a
// destroyed fixture.
struct ControlFixture : ::testing::Test {
  CaptureState state;
  ExtractionStore store;
  EventRecorder rec;
  std::vector<std::string> lines;
  std::atomic<int> threads_ended{0};
  std::vector<std::shared_ptr<CaptureHandle>> watched;

  CaptureServices services(std::shared_ptr<Script> script) {
    CaptureServices s;
    s.emitter = rec.emitter();
    // This can be called from a capture thread, so lines is guarded by lines_mu.
    s.err = [this](std::string_view l) {
      std::lock_guard lock(lines_mu);
      lines.emplace_back(l);
    };
    // No watchdog runs here. The handle is only kept, which gives the tests access to the stop
    // flag and to the checks for the current capture.
    s.start_watchdog = [this](const std::shared_ptr<CaptureHandle>& h) { watched.push_back(h); };
    s.on_thread_end = [this] { ++threads_ended; };
    // The script is held by shared pointer, so it lives as long as the session needs it.
    s.run_session = [script](const CaptureRequest&, const std::shared_ptr<CaptureHandle>& handle,
                             const CaptureServices& svc) -> std::expected<void, std::string> {
      // Wait for the stop (or, for a session that ends by itself, for the test's word).
      // The stop flag is a plain atomic with no wake-up of its own: look at it often.
      std::unique_lock lock(script->mu);
      // wait_for returns false when 2 ms pass with the condition unmet, so the loop ends only when
      // the condition holds.
      while (!script->cv.wait_for(lock, std::chrono::milliseconds(2), [&] {
        return script->released || (!script->wait_for_release && handle->stop.load());
      })) {
      }
      // Released before any event is sent, so event callbacks do not run under the script's lock.
      lock.unlock();
      switch (script->end) {
        case Script::End::CompleteAfterStop:
          (void)svc.emitter("transcript:chunk", R"({"text":"late"})");
          (void)svc.emitter("transcript:complete", transcript_complete_json("Hello world"));
          return {};
        case Script::End::ServiceClosed:
          // The flag is set although nobody asked for a stop, and the tests still expect a closing
          // state event. The control code therefore cannot take a set flag to mean that this event
          // was already sent.
          handle->stop.store(true);
          (void)svc.emitter("capture:error", capture_error_json("transcription stream closed mid-capture"));
          (void)svc.emitter("transcript:complete", transcript_complete_json("so far"));
          return {};
        case Script::End::Fail:
          return std::unexpected(script->error_text);
        case Script::End::Throw:
          throw std::runtime_error("boom");
      }
      return {};
    };
    return s;
  }

  CaptureRequest request(std::string id = "mic:0", std::string token = "tok") {
    return {std::move(id), false, std::move(token), std::string("cap-1")};
  }

  // The count runs over the whole test, so a second capture is awaited with 2, not 1. The tests
  // compare events after this returns, which relies on the thread's end being reported after its
  // last event.
  bool wait_threads(int n) {
    return rec.wait_until([&] { return threads_ended.load() >= n; });
  }

  std::mutex lines_mu;
};

TEST_F(ControlFixture, BlankTokenRefusedAndTheStoreKeepsItsLoad) {
  RozevIZDataWithConfidence fields;
  fields.data.rate = "$3.10/mi";
  fields.confidence["rate"] = 0.9;
  store.merge(fields);
  auto script = std::make_shared<Script>();
  // The last token is U+3000 followed by U+00A0 in UTF-8, so Unicode spaces count as blank too.
  for (const char* token : {"", "   ", "\t\n", "\xE3\x80\x80\xC2\xA0"}) {
    auto r = start_capture_cmd(request("mic:0", token), state, store, services(script));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "Missing Deepgram token \u2014 is the session still valid?");
  }
  // The refusal comes before the store is emptied, so a failed start does not lose the load on
  // display.
  EXPECT_EQ(store.snapshot().data.rate, "$3.10/mi");
  EXPECT_FALSE(is_capture_running(state));
  EXPECT_TRUE(rec.all().empty());
}

TEST_F(ControlFixture, StartStopAndTheCommandsAnswers) {
  auto script = std::make_shared<Script>();
  auto svc = services(script);
  RozevIZDataWithConfidence fields;
  fields.data.rate = "x";
  store.merge(fields);

  // The id's spaces must come back unchanged in the started event.
  ASSERT_TRUE(start_capture_cmd(request(" odd:id "), state, store, svc).has_value());
  EXPECT_EQ(store.snapshot().data.rate, "");  // every start begins an empty load
  EXPECT_TRUE(is_capture_running(state));
  ASSERT_EQ(watched.size(), 1u);
  EXPECT_TRUE(is_current_capture(state, watched[0]));

  auto second = start_capture_cmd(request(), state, store, svc);
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error(), "Capture already running");

  // Stopping takes the capture out of the state at once, without waiting for its thread; the
  // session finishes later and may still send its transcript.
  ASSERT_TRUE(stop_capture(state, rec.emitter()).has_value());
  EXPECT_TRUE(watched[0]->stop.load());
  EXPECT_FALSE(is_current_capture(state, watched[0]));
  auto again = stop_capture(state, rec.emitter());
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error(), "No capture running");

  ASSERT_TRUE(wait_threads(1));
  // Only one stopped event: the command sent it, and the thread's end does not repeat it.
  EXPECT_EQ(rec.all(), (std::vector<RecordedEvent>{started(" odd:id "), kStopped,
                                                   {"transcript:chunk", R"({"text":"late"})"},
                                                   complete("Hello world")}));
}

TEST_F(ControlFixture, ServiceCloseGivesErrorThenCompleteThenState) {
  auto script = std::make_shared<Script>();
  script->end = Script::End::ServiceClosed;
  script->wait_for_release = true;
  ASSERT_TRUE(start_capture_cmd(request(), state, store, services(script)).has_value());
  script->release();
  ASSERT_TRUE(wait_threads(1));
  // Nobody called stop here, so the closing state event comes from the capture's own end, after
  // the error and the transcript.
  EXPECT_EQ(rec.all(), (std::vector<RecordedEvent>{started(), error("transcription stream closed mid-capture"),
                                                   complete("so far"), kStopped}));
  EXPECT_FALSE(is_capture_running(state));
}

TEST_F(ControlFixture, AFailedSessionReportsThenEndsWithoutTranscript) {
  for (auto end : {Script::End::Fail, Script::End::Throw}) {
    rec.all();  // (events accumulate; compare the tail)
    auto script = std::make_shared<Script>();
    script->end = end;
    script->wait_for_release = true;
    // The recorder keeps the first round's events, so only those after this mark are compared.
    const auto before = rec.all().size();
    ASSERT_TRUE(start_capture_cmd(request("speaker:1"), state, store, services(script)).has_value());
    script->release();
    ASSERT_TRUE(wait_threads(end == Script::End::Fail ? 1 : 2));
    auto ev = rec.all();
    ev.erase(ev.begin(), ev.begin() + static_cast<std::ptrdiff_t>(before));
    const std::string text = end == Script::End::Fail ? "Unknown device: speaker:1"
                                                      : "Capture session failed unexpectedly: boom";
    // No transcript event follows a failure, and a thrown exception is reported like a returned
    // error, with a prefix to its text.
    EXPECT_EQ(ev, (std::vector<RecordedEvent>{started("speaker:1"), error(text), kStopped}));
    EXPECT_FALSE(is_capture_running(state));
    std::lock_guard lock(lines_mu);
    EXPECT_EQ(lines.back(), "[audio_capture] error: " + text);
  }
}

TEST_F(ControlFixture, ANewStartWhileTheOldCaptureDrainsGetsNoStaleStop) {
  auto first = std::make_shared<Script>();
  first->wait_for_release = true;  // still draining after the stop
  ASSERT_TRUE(start_capture_cmd(request("mic:0"), state, store, services(first)).has_value());
  ASSERT_TRUE(stop_capture(state, rec.emitter()).has_value());

  auto second = std::make_shared<Script>();
  ASSERT_TRUE(start_capture_cmd(request("mic:1"), state, store, services(second)).has_value());
  first->release();
  ASSERT_TRUE(wait_threads(1));

  // The first capture's late transcript still arrives, but its end sends no second stopped event,
  // which the pages would take for the end of the new capture.
  EXPECT_EQ(rec.all(), (std::vector<RecordedEvent>{started("mic:0"), kStopped, started("mic:1"),
                                                   {"transcript:chunk", R"({"text":"late"})"},
                                                   complete("Hello world")}));
  ASSERT_EQ(watched.size(), 2u);
  EXPECT_TRUE(is_current_capture(state, watched[1]));
  EXPECT_FALSE(watched[1]->stop.load());

  ASSERT_TRUE(stop_capture(state, rec.emitter()).has_value());
  ASSERT_TRUE(wait_threads(2));
}

// The end of a capture that stops by itself is sent while CaptureState is still locked,
// so a start (which needs that lock) cannot slip its {running: true} in before it.
TEST_F(ControlFixture, StateFalseIsSentUnderTheLockWhenTheSessionEndsByItself) {
  std::vector<bool> locked_during_stop;
  std::mutex seen_mu;
  // Runs while the event is being sent. The lock is tried from a second thread because a
  // std::mutex must not be tried by the thread that already holds it, and get() makes the sender
  // wait for the answer.
  rec.on_event = [&](const RecordedEvent& e) {
    if (e != kStopped) return;
    // Another thread tries the lock while this event is being sent.
    bool free = std::async(std::launch::async, [&] {
                  std::unique_lock l(state.mu, std::try_to_lock);
                  return l.owns_lock();
                }).get();
    // The callback may run on a capture thread or on the test's own, so the results need a lock.
    std::lock_guard lock(seen_mu);
    locked_during_stop.push_back(!free);
  };
  auto script = std::make_shared<Script>();
  script->end = Script::End::ServiceClosed;
  script->wait_for_release = true;
  ASSERT_TRUE(start_capture_cmd(request(), state, store, services(script)).has_value());
  script->release();
  ASSERT_TRUE(wait_threads(1));

  // And the check-in's way of ending a capture does the same.
  auto script2 = std::make_shared<Script>();
  ASSERT_TRUE(start_capture_cmd(request(), state, store, services(script2)).has_value());
  EXPECT_TRUE(end_capture_if_current(state, watched.back(), rec.emitter()));
  ASSERT_TRUE(wait_threads(2));

  std::lock_guard lock(seen_mu);
  // Exactly two entries: the second capture's thread must not send another stopped event after the
  // check-in has ended it.
  EXPECT_EQ(locked_during_stop, (std::vector<bool>{true, true}));
}

TEST_F(ControlFixture, StartIsAnnouncedBeforeAnythingTheSessionSends) {
  rec.on_event = nullptr;
  CaptureServices svc = services(std::make_shared<Script>());
  // Sends and fails at once without waiting, so a start announced too late would show up as a
  // wrong order.
  svc.run_session = [](const CaptureRequest&, const std::shared_ptr<CaptureHandle>&,
                       const CaptureServices& s) -> std::expected<void, std::string> {
    (void)s.emitter("transcript:chunk", "{}");
    return std::unexpected(std::string("Deepgram connect failed: refused"));
  };
  ASSERT_TRUE(start_capture_cmd(request(), state, store, svc).has_value());
  ASSERT_TRUE(wait_threads(1));
  EXPECT_EQ(rec.names_without_levels(),
            (std::vector<std::string>{"capture:state", "transcript:chunk", "capture:error", "capture:state"}));
}

TEST_F(ControlFixture, EndIfCurrentOnlyEndsTheCurrentCapture) {
  auto script = std::make_shared<Script>();
  ASSERT_TRUE(start_capture_cmd(request(), state, store, services(script)).has_value());
  // A handle that was never started: it must neither end the running capture nor have its own flag
  // set.
  auto stale = std::make_shared<CaptureHandle>();
  EXPECT_FALSE(end_capture_if_current(state, stale, rec.emitter()));
  EXPECT_FALSE(end_capture_if_current(state, nullptr, rec.emitter()));
  EXPECT_FALSE(stale->stop.load());
  EXPECT_EQ(rec.all().size(), 1u);

  auto current = watched.at(0);
  EXPECT_TRUE(end_capture_if_current(state, current, rec.emitter()));
  EXPECT_TRUE(current->stop.load());
  // The first call already removed the capture, so ending it again does nothing and sends no
  // second event.
  EXPECT_FALSE(end_capture_if_current(state, current, rec.emitter()));
  ASSERT_TRUE(wait_threads(1));
  EXPECT_EQ(rec.all(), (std::vector<RecordedEvent>{started(), kStopped, {"transcript:chunk", R"({"text":"late"})"},
                                                   complete("Hello world")}));
}

TEST_F(ControlFixture, FailedEmitsChangeNothing) {
  // Starting, stopping and the thread's end must all work even when no event can be delivered.
  rec.fail_with = "window gone";
  auto script = std::make_shared<Script>();
  ASSERT_TRUE(start_capture_cmd(request(), state, store, services(script)).has_value());
  EXPECT_TRUE(stop_capture(state, rec.emitter()).has_value());
  ASSERT_TRUE(wait_threads(1));
  EXPECT_FALSE(is_capture_running(state));
}

}  // namespace
}  // namespace rozeviz
