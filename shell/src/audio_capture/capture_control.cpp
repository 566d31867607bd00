/*
 * Starts, stops and ends captures around one shared slot, CaptureState::current. A start fills the
 * slot, announces it and then opens a gate that lets the new thread run its session. Whoever
 * empties the slot, be it a stop, the watchdog's call or the thread itself, sends the stopped
 * event, so a capture announces its end once. Stopping only sets a flag on the handle and does not
 * wait for the thread.
 */
#include "audio_capture/capture_control.h"

#include <QThread>

#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <utility>

#include "audio_capture/speech_session.h"
#include "core/text_trim.h"

namespace rozeviz {

namespace {

// Swallowing exceptions matters to the callers: one escaping from a start would leave the gate
// closed and the new thread waiting, and one escaping on the capture thread would leave its main
// function.
void emit_ignoring_failure(const EventEmitter& emitter, std::string_view event, std::string payload) {
  if (!emitter) return;
  try {
    (void)emitter(event, std::move(payload));
  } catch (...) {
    // A failed emit is ignored, whatever form the failure takes.
  }
}

// Holds the capture thread back until its start has been announced, so that nothing the
// session sends can reach the pages before `capture:state` {running: true}.
struct StartGate {
  std::mutex mu;
  std::condition_variable cv;
  bool open = false;
  bool cancelled = false;

  void release(bool cancel) {
    {
      std::lock_guard lock(mu);
      open = true;
      cancelled = cancel;
    }
    cv.notify_all();
  }
  // False when the start was called off.
  bool wait() {
    std::unique_lock lock(mu);
    // The predicate also covers a release that came before the wait began.
    cv.wait(lock, [this] { return open; });
    return !cancelled;
  }
};

// Turns every outcome of the session, exceptions included, into one result, reports an error first
// and the stopped state after it. The error is sent even when this capture is no longer the
// current one.
void capture_thread_main(const CaptureRequest& request, const std::shared_ptr<CaptureHandle>& handle,
                         CaptureState& state, const CaptureServices& services) {
  std::expected<void, std::string> result;
  try {
    result = services.run_session ? services.run_session(request, handle, services)
                                  : run_speech_session(request, handle, services);
  } catch (const std::exception& e) {
    result = std::unexpected(std::string("Capture session failed unexpectedly: ") + e.what());
  } catch (...) {
    result = std::unexpected(std::string("Capture session failed unexpectedly"));
  }
  if (!result) {
    emit_ignoring_failure(services.emitter, CAPTURE_ERROR_EVENT, capture_error_json(result.error()));
    if (services.err) services.err("[audio_capture] error: " + result.error());
  }
  {
    // Only while this capture is still the current one, and before the lock is let go:
    // a start that comes after must find its {running: true} sent after this.
    std::lock_guard lock(state.mu);
    // If a stop or the watchdog emptied the slot, the stopped event has already gone out; a newer
    // capture may sit here now and must be left alone.
    if (state.current == handle) {
      state.current.reset();
      emit_ignoring_failure(services.emitter, CAPTURE_STATE_EVENT, capture_stopped_json());
    }
  }
  if (services.on_thread_end) services.on_thread_end();
}

}  // namespace

CaptureServices make_capture_services(EventEmitter emitter, std::shared_ptr<platform::AudioBackend> audio,
                                      const EnvLookup& getenv_fn) {
  CaptureServices s;
  s.emitter = std::move(emitter);
  s.audio = std::move(audio);
  s.listen_base = listen_base_from_env(getenv_fn, s.err);
  return s;
}

CaptureServices make_capture_services(EventEmitter emitter, std::shared_ptr<platform::AudioBackend> audio) {
  return make_capture_services(std::move(emitter), std::move(audio),
                               [](const char* name) -> std::optional<std::string> {
                                 const char* v = std::getenv(name);
                                 // Keeps an unset variable distinct from one set to an empty text.
                                 if (!v) return std::nullopt;
                                 return std::string(v);
                               });
}

std::expected<void, std::string> start_capture_cmd(const CaptureRequest& args, CaptureState& state,
                                                   ExtractionStore& extraction,
                                                   const CaptureServices& services) {
  if (trim_white_space(args.token).empty())
    return std::unexpected("Missing Deepgram token \u2014 is the session still valid?");

  // Held from the check to the announcement, so two starts cannot both find the slot empty, and no
  // stop can slip in between.
  std::unique_lock lock(state.mu);
  if (state.current) return std::unexpected("Capture already running");
  // Comes after the running check, so a refused second start does not clear the store under the
  // capture in progress.
  extraction.reset();  // lock order: CaptureState, then the store

  auto handle = std::make_shared<CaptureHandle>();
  auto gate = std::make_shared<StartGate>();
  CaptureState* state_ptr = &state;
  // The request and services are copied because the thread outlives this call. The state is only
  // pointed to, so it must outlive the thread.
  QThread* thread = QThread::create([request = args, handle, gate, state_ptr, services]() {
    if (!gate->wait()) return;
    capture_thread_main(request, handle, *state_ptr, services);
  });
  thread->setObjectName(QStringLiteral("capture"));
  // Nothing joins the thread; it frees itself once the main loop sees it finish.
  QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
  thread->start();
  // Here the slot is still empty and nothing has been announced, so a failed start needs no
  // stopped event and a later one can try again.
  if (!thread->isRunning() && !thread->isFinished()) {
    delete thread;
    return std::unexpected("Could not start the capture: the system refused a new thread");
  }

  // Filled before the gate opens; a session that ends at once must find its own handle here, or it
  // would send no stopped event.
  state.current = handle;
  emit_ignoring_failure(services.emitter, CAPTURE_STATE_EVENT,
                        capture_started_json(args.device_id, args.mix_system_audio));
  gate->release(false);
  lock.unlock();

  // Called after unlocking: the mutex is not recursive, so a watchdog that asked
  // is_current_capture on this thread would deadlock under the lock.
  if (services.start_watchdog) services.start_watchdog(handle);
  return {};
}

std::expected<void, std::string> stop_capture(CaptureState& state, const EventEmitter& emitter) {
  std::lock_guard lock(state.mu);
  std::shared_ptr<CaptureHandle> handle = std::move(state.current);
  state.current.reset();
  if (!handle) return std::unexpected("No capture running");
  // The session may still be winding down when this returns, yet a new capture can start, since
  // the slot is already empty.
  handle->stop.store(true);
  emit_ignoring_failure(emitter, CAPTURE_STATE_EVENT, capture_stopped_json());
  return {};
}

bool is_capture_running(CaptureState& state) {
  std::lock_guard lock(state.mu);
  return state.current != nullptr;
}

bool is_current_capture(CaptureState& state, const std::shared_ptr<CaptureHandle>& handle) {
  std::lock_guard lock(state.mu);
  // Without the null test, a null handle would count as current whenever no capture runs.
  return handle && state.current == handle;
}

bool end_capture_if_current(CaptureState& state, const std::shared_ptr<CaptureHandle>& handle,
                            const EventEmitter& emitter) {
  std::lock_guard lock(state.mu);
  // Comparing handles keeps a late watchdog from ending a capture newer than the one it was
  // started for.
  if (!handle || state.current != handle) return false;
  state.current.reset();
  handle->stop.store(true);
  emit_ignoring_failure(emitter, CAPTURE_STATE_EVENT, capture_stopped_json());
  return true;
}

}  // namespace rozeviz
