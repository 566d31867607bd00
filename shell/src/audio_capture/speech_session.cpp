/*
 * Connects a web socket to the speech service, opens the audio sources once it is up, and carries
 * audio out and transcripts back until both directions are over. Sources fill queues, whose wakes
 * are posted to the event loop; there the writer drains the output queue into the socket, in mixed
 * mode after the mixer has merged two source queues into it. Socket signals and timers run on the
 * same loop, so the session's own members need no lock. A normal end waits for audio, writer and
 * reader; an error ends the session at once.
 */
#include "audio_capture/speech_session.h"

#include <QByteArray>
#include <QEventLoop>
#include <QNetworkRequest>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <utility>

#include "audio_capture/audio_queue.h"
#include "audio_capture/level_meter.h"
#include "audio_capture/listen_protocol.h"
#include "audio_capture/mic_capture.h"
#include "audio_capture/mixer.h"
#include "audio_capture/sources.h"
#include "audio_capture/system_capture.h"
#include "audio_capture/transcription.h"

namespace rozeviz {

namespace {

std::string to_std(const QString& s) { return s.toStdString(); }

// Whole seconds read as seconds, anything else as milliseconds: 10000 ms gives "10 s", 1500 ms
// gives "1500 ms".
std::string duration_text(std::chrono::milliseconds d) {
  if (d.count() % 1000 == 0) return std::to_string(d.count() / 1000) + " s";
  return std::to_string(d.count()) + " ms";
}

class SocketSink final : public FrameSink {
 public:
  explicit SocketSink(QWebSocket& socket) : socket_(socket) {}

  bool send_binary(std::span<const std::uint8_t> bytes) override {
    if (socket_.state() != QAbstractSocket::ConnectedState) return false;
    const QByteArray data(reinterpret_cast<const char*>(bytes.data()),
                          static_cast<qsizetype>(bytes.size()));
    // A count below the payload size is reported as a failed send, which makes the writer give up
    // for good.
    return socket_.sendBinaryMessage(data) >= data.size();
  }
  bool send_text(std::string_view text) override {
    if (socket_.state() != QAbstractSocket::ConnectedState) return false;
    // Both sides of the comparison count UTF-8 bytes; the length of the QString would count UTF-16
    // units and differ for non-ASCII text.
    return socket_.sendTextMessage(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))) >=
           static_cast<qint64>(text.size());
  }
  std::int64_t unsent_bytes() const override { return socket_.bytesToWrite(); }
  std::string error_text() const override {
    // Qt's value for "no particular error" becomes an empty text, for which the writer puts in its
    // own wording.
    return socket_.error() == QAbstractSocket::UnknownSocketError ? std::string()
                                                                  : to_std(socket_.errorString());
  }

 private:
  QWebSocket& socket_;
};

class SpeechSession {
 public:
  // The request, the services and the loop are held by reference and must outlive the session. The
  // sink and the reader are built from members, so socket_, handle_ and services_ have to stay
  // declared before them.
  SpeechSession(const CaptureRequest& request, std::shared_ptr<CaptureHandle> handle,
                const CaptureServices& services, QEventLoop& loop)
      : request_(request),
        handle_(std::move(handle)),
        services_(services),
        loop_(loop),
        sink_(socket_),
        reader_(handle_, services_.emitter, services_.now) {}

  ~SpeechSession() {
    // No more wake-ups aimed at this session, then no more audio callbacks.
    for (auto* q : {queue_.get(), mic_queue_.get(), system_queue_.get()})
      if (q) q->set_wake(nullptr);
    mic_.reset();
    system_.reset();
    // Cut the signals before aborting: abort() can emit `disconnected`, which would run
    // on_disconnected() on a session being torn down.
    QObject::disconnect(&socket_, nullptr, &ctx_, nullptr);
    socket_.abort();
  }

  SpeechSession(const SpeechSession&) = delete;
  SpeechSession& operator=(const SpeechSession&) = delete;

  bool finished() const { return finished_; }
  std::expected<void, std::string> result() const { return result_; }

  // Call once, before the loop runs. A bad URL or token ends the session right here through
  // fail(), so the caller has to check finished() before it enters the loop.
  void begin() {
    const std::string url = listen_url(services_.listen_base, request_.capture_id);
    const QUrl qurl = QUrl::fromEncoded(QByteArray::fromStdString(url), QUrl::StrictMode);
    if (!qurl.isValid()) return fail("Invalid Deepgram URL: " + to_std(qurl.errorString()));
    auto header = bearer_header_value(request_.token);
    if (!header) return fail(header.error());

    QNetworkRequest req(qurl);
    req.setRawHeader("Authorization", QByteArray::fromStdString(*header));
    socket_.setMaxAllowedIncomingMessageSize(kMaxListenFrameBytes);

    QObject::connect(&socket_, &QWebSocket::connected, &ctx_, [this] { on_connected(); });
    // QWebSocket::error names both a getter and a signal; the overload picks the signal.
    QObject::connect(&socket_, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), &ctx_,
                     [this](QAbstractSocket::SocketError) { on_socket_error(); });
    QObject::connect(&socket_, &QWebSocket::disconnected, &ctx_, [this] { on_disconnected(); });
    QObject::connect(&socket_, &QWebSocket::textMessageReceived, &ctx_, [this](const QString& text) {
      const QByteArray utf8 = text.toUtf8();
      reader_.on_text(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    });
    // The writer stops taking chunks while the socket's buffer is full, so each write to the
    // network is a chance to go on with what the queue still holds.
    QObject::connect(&socket_, &QWebSocket::bytesWritten, &ctx_, [this](qint64) { drain_writer(); });

    // The level and poll timers are left repeating. The keep-alive timer is single-shot because
    // its wait is counted anew from the last frame sent.
    for (QTimer* t : {&connect_timer_, &keepalive_timer_, &close_timer_}) t->setSingleShot(true);
    QObject::connect(&connect_timer_, &QTimer::timeout, &ctx_, [this] {
      if (!connected_)
        connect_failed("no answer within " + duration_text(services_.timings.connect_bound));
    });
    QObject::connect(&keepalive_timer_, &QTimer::timeout, &ctx_, [this] { keepalive_due(); });
    QObject::connect(&close_timer_, &QTimer::timeout, &ctx_, [this] { on_close_bound(); });
    QObject::connect(&level_timer_, &QTimer::timeout, &ctx_, [this] { report_levels_once(); });
    QObject::connect(&poll_timer_, &QTimer::timeout, &ctx_, [this] { poll_audio(); });

    connect_timer_.start(services_.timings.connect_bound);
    socket_.open(req);
  }

 private:
  // ---- opening -------------------------------------------------------------------------

  void on_connected() {
    if (finished_ || connected_) return;
    connected_ = true;
    connect_timer_.stop();

    // The queue and its writer must exist before a source is opened, since sources are handed the
    // queue and drain_writer() does nothing without a writer.
    queue_ = std::make_shared<AudioQueue>();
    writer_.emplace(queue_, sink_, handle_, services_.emitter, services_.err);
    // Posted, not called in place: drain_writer() then runs from the loop on the session's thread,
    // whichever thread wakes the queue.
    queue_->set_wake([this] {
      QMetaObject::invokeMethod(&ctx_, [this] { drain_writer(); }, Qt::QueuedConnection);
    });
    keepalive_timer_.start(services_.timings.keepalive);

    auto plan = choose_capture_mode(request_.device_id, request_.mix_system_audio);
    if (!plan) {
      // Stop first: the sender must not close the stream, and the reader must not take
      // the socket's end for a failure of the service.
      handle_->stop.store(true);
      return fail(plan.error());
    }
    mode_ = plan->mode;

    // The order of the labels matters: mixed mode takes window 0 for the microphone and window 1
    // for the system sound, and a single source takes the first.
    for (const auto& label : plan->level_sources)
      levels_.emplace_back(label, std::make_shared<LevelWindow>());
    level_timer_.start(services_.timings.level_interval);
    report_levels_once();

    if (!services_.audio) {
      handle_->stop.store(true);
      return fail("No audio layer is available");
    }
    if (mode_ == CaptureMode::MicrophoneWithSystem) return start_mixed(plan->mic_index);

    std::string error;
    if (mode_ == CaptureMode::Microphone) {
      auto mic = MicCapture::open(*services_.audio, plan->mic_index, queue_, levels_.front().second, services_.err);
      if (mic) mic_ = std::move(*mic); else error = mic.error();
    } else {
      auto sys = SystemCapture::open(*services_.audio, queue_, levels_.front().second);
      if (sys) system_ = std::move(*sys); else error = sys.error();
    }
    // Just one of the two was tried, so both being null means that it failed and that `error`
    // holds its text.
    if (!mic_ && !system_) {
      handle_->stop.store(true);
      return fail(error);
    }
    poll_timer_.start(services_.timings.mic_poll);
    poll_audio();
  }

  // Each source on a queue of its own; a source that cannot be opened only closes its
  // queue, and the other goes on alone. Its error is the capture's at the end.
  void start_mixed(std::uint64_t mic_index) {
    mic_queue_ = std::make_shared<AudioQueue>();
    system_queue_ = std::make_shared<AudioQueue>();
    // Wakes of the source queues lead to pump(), not to the writer; what the mixer puts into
    // queue_ reaches the writer through that queue's own wake.
    for (auto* q : {mic_queue_.get(), system_queue_.get()}) {
      q->set_wake([this] {
        QMetaObject::invokeMethod(&ctx_, [this] { pump(); }, Qt::QueuedConnection);
      });
    }
    if (auto mic = MicCapture::open(*services_.audio, mic_index, mic_queue_, levels_[0].second, services_.err))
      mic_ = std::move(*mic);
    else
      source_ended(mic_end_, *mic_queue_, SourceEnd::error(mic.error()));
    if (auto sys = SystemCapture::open(*services_.audio, system_queue_, levels_[1].second))
      system_ = std::move(*sys);
    else
      source_ended(system_end_, *system_queue_, SourceEnd::error(sys.error()));
    poll_timer_.start(services_.timings.mic_poll);
    // The first poll also pumps, so if neither source could be opened the session learns it here
    // and not one poll interval later.
    poll_audio();
  }

  // A connection that fails after the capture was stopped ends it as a stop that heard
  // nothing: no error about a capture the dispatcher already ended.
  void connect_failed(const std::string& why) {
    if (!handle_->stop.load()) return fail("Deepgram connect failed: " + why);
    emit_complete();
    finish({});
  }

  void on_socket_error() {
    if (finished_) return;
    if (!connected_) return connect_failed(to_std(socket_.errorString()));
    // Only remembered: after the handshake the end is handled in on_disconnected(), where
    // close_detail() may use this text.
    read_error_ = to_std(socket_.errorString());
  }

  void on_disconnected() {
    if (finished_) return;
    if (!connected_) {
      const QString why = socket_.errorString();
      return connect_failed(why.isEmpty() ? std::string("the connection closed during the handshake") : to_std(why));
    }
    // on_end() raises the stop flag if it was not yet set. The session finishes below only if the
    // audio and the writer are over too; otherwise their own ends call maybe_finish() again.
    reader_.on_end(close_detail());
    keepalive_timer_.stop();
    maybe_finish();
  }

  // Why the stream ended. Qt tells of a close frame only through closeCode/closeReason
  // (1000 and empty otherwise) and of a broken connection only through its error signal,
  // which comes before `disconnected`.
  std::optional<std::string> close_detail() const {
    const auto code = socket_.closeCode();
    const QString reason = socket_.closeReason();
    // Code 1000 with no reason and a stored read error gives the read error. Code 1011, or 1000
    // with a reason, is taken from the close frame even if a read error was stored.
    if (code != QWebSocketProtocol::CloseCodeNormal || !reason.isEmpty() || !read_error_)
      return close_detail_from_frame(static_cast<std::uint16_t>(code), to_std(reason));
    return read_error_;
  }

  // ---- audio side ----------------------------------------------------------------------

  void report_levels_once() {
    if (handle_->stop.load()) {
      level_timer_.stop();
      return;
    }
    report_levels(levels_, services_.emitter);
  }

  // Running: none. Otherwise how the source ended; the stream is gone.
  static std::optional<SourceEnd> poll_source(std::unique_ptr<CaptureStream>& source,
                                              const CaptureHandle& handle) {
    std::expected<CaptureStream::State, std::string> state;
    // An exception must not leave a function that Qt's event loop called, so it is turned into a
    // kind of end. The stream is released on this path as on the others.
    try {
      state = source->poll(handle);
    } catch (const std::exception& e) {
      source.reset();
      return SourceEnd::panicked(e.what());
    }
    if (state && *state == CaptureStream::State::Running) return std::nullopt;
    source.reset();
    return state ? SourceEnd::ok() : SourceEnd::error(state.error());
  }

  void source_ended(SourceEnd& slot, AudioQueue& queue, SourceEnd how) {
    // The slot is filled before the queue closes, because closed queues are what lets pump()
    // conclude that the audio is over and read both slots.
    slot = std::move(how);
    queue.close();
  }

  void poll_audio() {
    if (finished_ || audio_done_) return;
    if (mode_ == CaptureMode::MicrophoneWithSystem) {
      // A null source has ended already or never opened; its slot is filled and its queue closed.
      if (mic_)
        if (auto end = poll_source(mic_, *handle_)) source_ended(mic_end_, *mic_queue_, std::move(*end));
      if (system_)
        if (auto end = poll_source(system_, *handle_)) source_ended(system_end_, *system_queue_, std::move(*end));
      return pump();
    }
    auto& source = mode_ == CaptureMode::Microphone ? mic_ : system_;
    if (!source) return;
    auto end = poll_source(source, *handle_);
    if (!end) return;
    // Only a single source gets its prefix here; in mixed mode the slots go to mixed_result() as
    // they are.
    if (end->kind == SourceEnd::Kind::Panicked)
      end->text = (mode_ == CaptureMode::Microphone ? "Mic capture task panicked: " : "System audio capture task panicked: ") + end->text;
    audio_ended(end->kind == SourceEnd::Kind::Ok ? std::expected<void, std::string>{}
                                                 : std::unexpected(std::move(end->text)));
  }

  // Mixed mode: what both sources have queued goes out; once both have ended, so has
  // the audio side.
  void pump() {
    // mic_queue_ is null until start_mixed() has run, and both source queues are made together, so
    // this one check covers the two.
    if (finished_ || audio_done_ || !mic_queue_) return;
    if (pump_mixer(mixer_, *mic_queue_, *system_queue_, *queue_)) audio_ended(mixed_result(mic_end_, system_end_));
  }

  void audio_ended(std::expected<void, std::string> result) {
    poll_timer_.stop();
    if (!result) {
      // An audio failure does not wait for the stream to close: the loop quits with the error and
      // no complete event is sent. The flag goes up first so that holders of the handle see the
      // stop.
      handle_->stop.store(true);
      return fail(result.error());
    }
    // The audio ended normally: close the stream in order, within the close bound.
    audio_done_ = true;
    // Flag and timer come before the drain, which calls maybe_finish() itself. If the session
    // finishes there, finish() stops this timer; started afterwards, it would be left running.
    close_timer_.start(services_.timings.close_bound);
    // Closing the queue lets the writer send its closing message, but only after the chunks still
    // waiting in it.
    queue_->close();
    drain_writer();
    maybe_finish();
  }

  // ---- sender --------------------------------------------------------------------------

  void drain_writer() {
    if (finished_ || !writer_ || writer_->done()) return;
    // Starting a running timer restarts it, so steady audio keeps pushing the keep-alive back.
    if (writer_->drain()) keepalive_timer_.start(services_.timings.keepalive);
    if (writer_->done()) keepalive_timer_.stop();
    maybe_finish();
  }

  void keepalive_due() {
    if (finished_ || !writer_ || writer_->done()) return;
    writer_->keepalive_due();
    if (!writer_->done()) keepalive_timer_.start(services_.timings.keepalive);
    maybe_finish();
  }

  // The service did not close the stream in time after the audio ended: end as after a
  // normal close, with the finals received so far.
  void on_close_bound() {
    if (finished_) return;
    // With writer and reader both given up, and the audio done since this timer starts only in
    // audio_ended(), maybe_finish() below has all it needs.
    if (writer_) writer_->abandon();
    reader_.abandon();
    // Without this, abort() could report a disconnect and enter on_disconnected() in the middle of
    // this method.
    QObject::disconnect(&socket_, nullptr, &ctx_, nullptr);
    socket_.abort();
    maybe_finish();
  }

  // ---- end -----------------------------------------------------------------------------

  void maybe_finish() {
    // The three ends come in varying order, so each handler calls this and the last one completes
    // the session. After a usual stop that is the service's close: audio done, closing message
    // sent, then reader ended.
    if (finished_ || !audio_done_ || !writer_ || !writer_->done() || !reader_.ended()) return;
    emit_complete();
    finish({});
  }

  void emit_complete() {
    if (!services_.emitter) return;
    try {
      (void)services_.emitter(TRANSCRIPT_COMPLETE_EVENT, transcript_complete_json(reader_.final_transcript()));
    } catch (...) {
      // A failed emit is ignored.
    }
  }

  void fail(std::string text) { finish(std::unexpected(std::move(text))); }

  void finish(std::expected<void, std::string> result) {
    // The first result stands. Handlers that still run afterwards find finished_ set and return.
    if (finished_) return;
    finished_ = true;
    result_ = std::move(result);
    for (QTimer* t : {&connect_timer_, &keepalive_timer_, &level_timer_, &poll_timer_, &close_timer_})
      t->stop();
    loop_.quit();
  }

  const CaptureRequest& request_;
  std::shared_ptr<CaptureHandle> handle_;
  const CaptureServices& services_;
  QEventLoop& loop_;

  // Calls posted to it and not yet run are dropped by Qt when it is destroyed, so a late queue
  // wake cannot reach a session that is gone.
  QObject ctx_;  // receiver of every connection; goes with the session
  QWebSocket socket_;
  SocketSink sink_;
  QTimer connect_timer_;
  QTimer keepalive_timer_;
  QTimer level_timer_;
  QTimer poll_timer_;
  QTimer close_timer_;

  std::shared_ptr<AudioQueue> queue_;
  // Empty until the socket connects, hence the checks before each use.
  std::optional<TranscriptionWriter> writer_;
  TranscriptionReader reader_;
  LevelSources levels_;
  CaptureMode mode_ = CaptureMode::Microphone;
  std::unique_ptr<CaptureStream> mic_;
  std::unique_ptr<CaptureStream> system_;
  // Mixed mode only.
  std::shared_ptr<AudioQueue> mic_queue_;
  std::shared_ptr<AudioQueue> system_queue_;
  SourceMixer mixer_;
  SourceEnd mic_end_;
  SourceEnd system_end_;

  bool connected_ = false;
  bool audio_done_ = false;
  bool finished_ = false;
  std::optional<std::string> read_error_;
  // Holds success unless finish() stores an error.
  std::expected<void, std::string> result_;
};

}  // namespace

std::expected<void, std::string> run_speech_session(const CaptureRequest& request,
                                                    const std::shared_ptr<CaptureHandle>& handle,
                                                    const CaptureServices& services) {
  QEventLoop loop;
  SpeechSession session(request, handle, services, loop);
  session.begin();
  // A quit() issued before exec() has no effect, so entering the loop after begin() has failed
  // would wait for an end that already came.
  if (!session.finished()) loop.exec();
  return session.result();
}

}  // namespace rozeviz
