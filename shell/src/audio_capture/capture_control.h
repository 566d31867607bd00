// The life of a capture: the commands the pages call, the check-in's two functions, and
// the capture thread, which runs one speech session in an event loop of its own.
//
// Every `capture:state` {running: false} is decided and sent under the CaptureState lock,
// while the handle is (or has just stopped being) the current one, and the start's
// {running: true} likewise, before the capture thread is let go. So a capture that ends
// late can never overtake a newer capture's start, nor the other way round.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "audio_capture/capture_state.h"
#include "audio_capture/listen_protocol.h"
#include "core/stderr_line.h"
#include "load/extraction_store.h"
#include "platform/audio.h"

namespace rozeviz {

// The arguments of `start_capture_cmd` (deviceId, mixSystemAudio, deepgramToken, captureId).
struct CaptureRequest {
  std::string device_id;
  bool mix_system_audio = false;
  std::string token;  // passed on untrimmed
  std::optional<std::string> capture_id;
};

struct SessionTimings {
  std::chrono::milliseconds keepalive{5000};       // silence before a "KeepAlive"
  std::chrono::milliseconds connect_bound{10000};  // opening the socket
  std::chrono::milliseconds close_bound{10000};    // from the end of audio to the service's close
  std::chrono::milliseconds level_interval{33};
  std::chrono::milliseconds mic_poll{50};
};

struct CaptureServices;

// Runs one capture's session to its end on the calling (capture) thread; the error is the
// text the capture reports with `capture:error`.
using SessionRunner = std::function<std::expected<void, std::string>(
    const CaptureRequest&, const std::shared_ptr<CaptureHandle>&, const CaptureServices&)>;

// What a capture needs besides the states. Copied into each capture thread.
struct CaptureServices {
  // Sends to every window. Called from the capture thread, sometimes under the
  // CaptureState lock: it must be thread-safe and must not wait for the main thread.
  EventEmitter emitter;
  std::shared_ptr<platform::AudioBackend> audio;
  LineWriter err = stderr_line_writer();
  std::string listen_base = std::string(kDefaultListenBase);
  SessionTimings timings;
  std::function<std::chrono::system_clock::time_point()> now = [] {
    return std::chrono::system_clock::now();
  };
  // Empty: the speech session (run_speech_session). Tests put a scripted one here.
  SessionRunner run_session;
  // Started for each new capture once it is current (the check-in watchdog); may be empty.
  std::function<void(const std::shared_ptr<CaptureHandle>&)> start_watchdog;
  // Called as the capture thread's last act, after it has let go of the state.
  std::function<void()> on_thread_end;
};

// Services for the running shell: the listen address from the environment
// (ROZEVIZ_LISTEN_URL, loopback ws:// only) and the standard-error writer.
CaptureServices make_capture_services(EventEmitter emitter, std::shared_ptr<platform::AudioBackend> audio,
                                      const EnvLookup& getenv_fn);
CaptureServices make_capture_services(EventEmitter emitter, std::shared_ptr<platform::AudioBackend> audio);

// Commands (main thread). Each answers null (an empty success) or an error sentence.
std::expected<void, std::string> start_capture_cmd(const CaptureRequest& args, CaptureState& state,
                                                   ExtractionStore& extraction,
                                                   const CaptureServices& services);
std::expected<void, std::string> stop_capture(CaptureState& state, const EventEmitter& emitter);
bool is_capture_running(CaptureState& state);

// For the check-in watchdog.
bool is_current_capture(CaptureState& state, const std::shared_ptr<CaptureHandle>& handle);
// When `handle` is current: takes it out, sets its stop flag and sends
// `capture:state` {running: false} under the lock. Answers whether it did.
bool end_capture_if_current(CaptureState& state, const std::shared_ptr<CaptureHandle>& handle,
                            const EventEmitter& emitter);

}  // namespace rozeviz
