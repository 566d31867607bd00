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
#include "audio_capture/mic_capture.h"
#include "audio_capture/sources.h"
#include "audio_capture/transcription.h"

namespace rozeviz {

namespace {

// A result larger than this is not a transcript; the socket refuses it.
constexpr quint64 kMaxIncomingMessage = 4 * 1024 * 1024;

std::string to_std(const QString& s) { return s.toStdString(); }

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
    return socket_.sendBinaryMessage(data) >= data.size();
  }
  bool send_text(std::string_view text) override {
    if (socket_.state() != QAbstractSocket::ConnectedState) return false;
    return socket_.sendTextMessage(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))) >=
           static_cast<qint64>(text.size());
  }
  std::int64_t unsent_bytes() const override { return socket_.bytesToWrite(); }
  std::string error_text() const override {
    return socket_.error() == QAbstractSocket::UnknownSocketError ? std::string()
                                                                  : to_std(socket_.errorString());
  }

 private:
  QWebSocket& socket_;
};

class SpeechSession {
 public:
  SpeechSession(const CaptureRequest& request, std::shared_ptr<CaptureHandle> handle,
                const CaptureServices& services, QEventLoop& loop)
      : request_(request),
        handle_(std::move(handle)),
        services_(services),
        loop_(loop),
        sink_(socket_),
        reader_(handle_, services_.emitter, services_.now) {}

  ~SpeechSession() {
    if (queue_) queue_->set_wake(nullptr);  // no more wake-ups aimed at this session
    mic_.reset();                           // no more audio callbacks
    QObject::disconnect(&socket_, nullptr, &ctx_, nullptr);
    socket_.abort();
  }

  SpeechSession(const SpeechSession&) = delete;
  SpeechSession& operator=(const SpeechSession&) = delete;

  bool finished() const { return finished_; }
  std::expected<void, std::string> result() const { return result_; }

  void begin() {
    const std::string url = listen_url(services_.listen_base, request_.capture_id);
    const QUrl qurl = QUrl::fromEncoded(QByteArray::fromStdString(url), QUrl::StrictMode);
    if (!qurl.isValid()) return fail("Invalid Deepgram URL: " + to_std(qurl.errorString()));
    auto header = bearer_header_value(request_.token);
    if (!header) return fail(header.error());

    QNetworkRequest req(qurl);
    req.setRawHeader("Authorization", QByteArray::fromStdString(*header));
    socket_.setMaxAllowedIncomingMessageSize(kMaxIncomingMessage);

    QObject::connect(&socket_, &QWebSocket::connected, &ctx_, [this] { on_connected(); });
    QObject::connect(&socket_, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), &ctx_,
                     [this](QAbstractSocket::SocketError) { on_socket_error(); });
    QObject::connect(&socket_, &QWebSocket::disconnected, &ctx_, [this] { on_disconnected(); });
    QObject::connect(&socket_, &QWebSocket::textMessageReceived, &ctx_, [this](const QString& text) {
      const QByteArray utf8 = text.toUtf8();
      reader_.on_text(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    });
    QObject::connect(&socket_, &QWebSocket::bytesWritten, &ctx_, [this](qint64) { drain_writer(); });

    for (QTimer* t : {&connect_timer_, &keepalive_timer_, &close_timer_}) t->setSingleShot(true);
    QObject::connect(&connect_timer_, &QTimer::timeout, &ctx_, [this] {
      if (!connected_)
        fail("Deepgram connect failed: no answer within " + duration_text(services_.timings.connect_bound));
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

    queue_ = std::make_shared<AudioQueue>();
    writer_.emplace(queue_, sink_, handle_, services_.emitter, services_.err);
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
    if (plan->mode != CaptureMode::Microphone) {
      handle_->stop.store(true);
      return fail("System audio capture is not available in this version yet");
    }

    for (const auto& label : plan->level_sources)
      levels_.emplace_back(label, std::make_shared<LevelWindow>());
    level_timer_.start(services_.timings.level_interval);
    report_levels_once();

    if (!services_.audio) {
      handle_->stop.store(true);
      return fail("No audio layer is available");
    }
    auto mic = MicCapture::open(*services_.audio, plan->mic_index, queue_, levels_.front().second,
                                services_.err);
    if (!mic) {
      handle_->stop.store(true);
      return fail(mic.error());
    }
    mic_ = std::move(*mic);
    poll_timer_.start(services_.timings.mic_poll);
    poll_audio();
  }

  void on_socket_error() {
    if (finished_) return;
    if (!connected_) return fail("Deepgram connect failed: " + to_std(socket_.errorString()));
    read_error_ = to_std(socket_.errorString());
  }

  void on_disconnected() {
    if (finished_) return;
    if (!connected_) {
      const QString why = socket_.errorString();
      return fail("Deepgram connect failed: " +
                  (why.isEmpty() ? std::string("the connection closed during the handshake") : to_std(why)));
    }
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

  void poll_audio() {
    if (!mic_ || finished_) return;
    auto state = mic_->poll(*handle_);
    if (state && *state == MicCapture::State::Running) return;
    poll_timer_.stop();
    mic_.reset();
    if (!state) {
      handle_->stop.store(true);
      return fail(state.error());
    }
    // The audio ended normally: close the stream in order, within the close bound.
    audio_done_ = true;
    close_timer_.start(services_.timings.close_bound);
    queue_->close();
    drain_writer();
    maybe_finish();
  }

  // ---- sender --------------------------------------------------------------------------

  void drain_writer() {
    if (finished_ || !writer_ || writer_->done()) return;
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
    if (writer_) writer_->abandon();
    reader_.abandon();
    QObject::disconnect(&socket_, nullptr, &ctx_, nullptr);
    socket_.abort();
    maybe_finish();
  }

  // ---- end -----------------------------------------------------------------------------

  void maybe_finish() {
    if (finished_ || !audio_done_ || !writer_ || !writer_->done() || !reader_.ended()) return;
    if (services_.emitter) {
      try {
        (void)services_.emitter(TRANSCRIPT_COMPLETE_EVENT,
                                transcript_complete_json(reader_.final_transcript()));
      } catch (...) {
        // A failed emit is ignored.
      }
    }
    finish({});
  }

  void fail(std::string text) { finish(std::unexpected(std::move(text))); }

  void finish(std::expected<void, std::string> result) {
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

  QObject ctx_;  // receiver of every connection; goes with the session
  QWebSocket socket_;
  SocketSink sink_;
  QTimer connect_timer_;
  QTimer keepalive_timer_;
  QTimer level_timer_;
  QTimer poll_timer_;
  QTimer close_timer_;

  std::shared_ptr<AudioQueue> queue_;
  std::optional<TranscriptionWriter> writer_;
  TranscriptionReader reader_;
  LevelSources levels_;
  std::unique_ptr<MicCapture> mic_;

  bool connected_ = false;
  bool audio_done_ = false;
  bool finished_ = false;
  std::optional<std::string> read_error_;
  std::expected<void, std::string> result_;
};

}  // namespace

std::expected<void, std::string> run_speech_session(const CaptureRequest& request,
                                                    const std::shared_ptr<CaptureHandle>& handle,
                                                    const CaptureServices& services) {
  QEventLoop loop;
  SpeechSession session(request, handle, services, loop);
  session.begin();
  if (!session.finished()) loop.exec();
  return session.result();
}

}  // namespace rozeviz
