// The speech session end to end on this machine: the real capture thread and QWebSocket
// against a small listen-protocol stand-in on 127.0.0.1, with the fake audio layer as the
// microphone. No sound server and no network are needed.
#include "audio_capture/speech_session.h"

#include "audio_capture/audio_convert.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "audio_capture/capture_control.h"
#include "fakes/event_recorder.h"
#include "fakes/fake_audio_backend.h"

namespace rozeviz {
namespace {

using testing::EventRecorder;
using testing::FakeAudioBackend;
using testing::RecordedEvent;

const RecordedEvent kStopped{"capture:state", R"({"running":false})"};

std::string result_json(std::string_view text, bool final) {
  return std::string(R"({"type":"Results","is_final":)") + (final ? "true" : "false") +
         R"(,"channel":{"alternatives":[{"transcript":")" + std::string(text) +
         R"(","confidence":0.91}]}})";
}

// The stand-in: records what the client sends, answers as the test says.
struct StandIn {
  QWebSocketServer server{QStringLiteral("listen stand-in"), QWebSocketServer::NonSecureMode};
  QWebSocket* conn = nullptr;
  int connections = 0;
  bool client_gone = false;
  std::vector<std::string> texts;
  std::vector<QByteArray> binaries;
  QByteArray authorization;
  QString request_url;
  bool close_after_close_stream = true;
  std::vector<std::string> finals_on_close;  // sent when "CloseStream" arrives
  // The server hands accepted sockets over to its caller; they go before the server does.
  std::vector<std::unique_ptr<QWebSocket>> accepted;

  StandIn() {
    server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server, &QWebSocketServer::newConnection, [this] {
      conn = server.nextPendingConnection();
      accepted.emplace_back(conn);
      ++connections;
      authorization = conn->request().rawHeader("Authorization");
      request_url = conn->requestUrl().toString(QUrl::FullyEncoded);
      QObject::connect(conn, &QWebSocket::textMessageReceived, [this](const QString& t) {
        texts.push_back(t.toStdString());
        if (t.toStdString() == kCloseStreamMessage) {
          for (const auto& f : finals_on_close) conn->sendTextMessage(QString::fromStdString(result_json(f, true)));
          if (close_after_close_stream) conn->close();
        }
      });
      QObject::connect(conn, &QWebSocket::binaryMessageReceived,
                       [this](const QByteArray& b) { binaries.push_back(b); });
      QObject::connect(conn, &QWebSocket::disconnected, [this] { client_gone = true; });
    });
  }
  std::string base() const {
    return "ws://127.0.0.1:" + std::to_string(server.serverPort()) + "/v1/listen";
  }
  std::size_t count_text(std::string_view t) const {
    return static_cast<std::size_t>(std::count(texts.begin(), texts.end(), std::string(t)));
  }
  std::size_t binary_bytes() const {
    std::size_t n = 0;
    for (const auto& b : binaries) n += static_cast<std::size_t>(b.size());
    return n;
  }
  void send_result(std::string_view text, bool final) {
    conn->sendTextMessage(QString::fromStdString(result_json(text, final)));
  }
};

// First base, so the application exists before the stand-in's server is made.
struct WithQtApp {
  WithQtApp() { testing::ensure_qt_app(); }
};

struct SessionFixture : WithQtApp, ::testing::Test {
  std::shared_ptr<FakeAudioBackend> audio = std::make_shared<FakeAudioBackend>();
  CaptureState state;
  ExtractionStore store;
  EventRecorder rec;
  std::mutex lines_mu;
  std::vector<std::string> lines;
  std::atomic<int> threads_ended{0};
  std::unique_ptr<StandIn> standin = std::make_unique<StandIn>();

  CaptureServices services() {
    CaptureServices s;
    s.emitter = rec.emitter();
    s.audio = audio;
    s.err = [this](std::string_view l) {
      std::lock_guard lock(lines_mu);
      lines.emplace_back(l);
    };
    s.listen_base = standin->base();
    s.timings.keepalive = std::chrono::milliseconds(150);
    // Bounds the tests do not run into: long enough for a busy machine.
    s.timings.connect_bound = testing::scaled(std::chrono::seconds(5));
    s.timings.close_bound = testing::scaled(std::chrono::milliseconds(800));
    s.timings.mic_poll = std::chrono::milliseconds(10);
    s.on_thread_end = [this] { ++threads_ended; };
    return s;
  }

  void SetUp() override {
    audio->sources = std::vector{FakeAudioBackend::mic("vmic", "Virtual Mic")};
    audio->default_format = {48000, 2};
  }

  void TearDown() override {
    (void)stop_capture(state, rec.emitter());
    EXPECT_TRUE(rec.wait_until([&] { return threads_ended.load() >= started_; })) << "capture thread left running";
  }

  void start(std::string device = "mic:0", std::string token = "test-token",
             std::optional<std::string> capture_id = std::string("cap-42"), CaptureServices svc = {},
             bool mix = false) {
    if (!svc.emitter) svc = services();
    ASSERT_TRUE(start_capture_cmd({std::move(device), mix, std::move(token), std::move(capture_id)}, state,
                                  store, svc)
                    .has_value());
    ++started_;
  }
  void start_mixed(std::string device = "mic:0") { start(std::move(device), "test-token", std::nullopt, {}, true); }
  // 1600 samples of 16 kHz mono at `value` from the default output's monitor.
  void feed_monitor(float value) {
    std::vector<float> samples(160, value);
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(audio->feed(samples, true));
  }
  std::vector<std::int16_t> received_samples() {
    std::vector<std::int16_t> out;
    for (const auto& b : standin->binaries) {
      auto s = pcm16_from_bytes(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(b.constData()),
                                                              static_cast<std::size_t>(b.size())));
      out.insert(out.end(), s.begin(), s.end());
    }
    return out;
  }
  std::set<std::string> level_sources() {
    std::set<std::string> out;
    for (const auto& e : rec.all())
      if (e.name == "audio:level") out.insert(e.payload.substr(0, e.payload.find(',')));
    return out;
  }
  bool wait_connected() {
    return rec.wait_until([&] { return standin->conn != nullptr; });
  }
  bool wait_ended() {
    return rec.wait_until([&] { return threads_ended.load() >= started_; });
  }
  void feed_blocks(int blocks) {
    std::vector<float> frames(480 * 2, 0.25f);
    for (int i = 0; i < blocks; ++i) ASSERT_TRUE(audio->feed(frames));
  }
  std::vector<std::string> lines_copy() {
    std::lock_guard lock(lines_mu);
    return lines;
  }

  int started_ = 0;
};

TEST_F(SessionFixture, StreamsAudioThenClosesInOrderAfterTheStop) {
  start();
  ASSERT_TRUE(wait_connected());
  ASSERT_TRUE(audio->wait_for_running_stream());
  EXPECT_EQ(standin->authorization, "Bearer test-token");
  EXPECT_EQ(standin->request_url.toStdString(), standin->base() + "?" + listen_query(std::string("cap-42")));

  feed_blocks(10);  // 100 ms at 48 kHz stereo: 1600 samples at 16 kHz
  ASSERT_TRUE(rec.wait_until([&] { return standin->binary_bytes() >= 3200; }));
  EXPECT_EQ(standin->binary_bytes(), 3200u);
  EXPECT_EQ(pcm16_from_bytes(std::span<const std::uint8_t>(
                reinterpret_cast<const std::uint8_t*>(standin->binaries[0].constData()), 2))[0],
            static_cast<std::int16_t>(0.25f * 32767));

  standin->send_result("Hel", false);
  standin->send_result("Hello", true);
  standin->send_result("wor", false);
  standin->send_result("", true);
  standin->send_result("world", true);
  ASSERT_TRUE(rec.wait_for("transcript:chunk", 4));
  standin->finals_on_close = {"again."};

  ASSERT_TRUE(stop_capture(state, rec.emitter()).has_value());
  ASSERT_TRUE(rec.wait_for("transcript:complete"));
  ASSERT_TRUE(wait_ended());

  EXPECT_EQ(standin->texts.back(), kCloseStreamMessage);
  EXPECT_EQ(rec.names_without_levels(),
            (std::vector<std::string>{"capture:state", "transcript:chunk", "transcript:chunk", "transcript:chunk",
                                      "transcript:chunk", "capture:state", "transcript:chunk",
                                      "transcript:complete"}));
  auto ev = rec.without_levels();
  EXPECT_EQ(ev[5], kStopped);
  EXPECT_EQ(ev.back().payload, R"({"text":"Hello world again."})");
  EXPECT_GT(rec.count("audio:level"), 0u);
  EXPECT_TRUE(lines_copy().empty());
}

TEST_F(SessionFixture, KeepAliveEveryIntervalOfSilence) {
  start();
  ASSERT_TRUE(wait_connected());
  ASSERT_TRUE(rec.wait_until([&] { return standin->count_text(kKeepAliveMessage) >= 3; }));
  for (const auto& t : standin->texts) EXPECT_EQ(t, kKeepAliveMessage);
  EXPECT_TRUE(standin->binaries.empty());
  ASSERT_TRUE(stop_capture(state, rec.emitter()).has_value());
  ASSERT_TRUE(rec.wait_for("transcript:complete"));
  EXPECT_EQ(rec.without_levels().back().payload, R"({"text":""})");
}

TEST_F(SessionFixture, TheServiceClosingMidCaptureGivesErrorCompleteThenState) {
  struct Case {
    int code;
    QString reason;
    std::string error;
  };
  const Case cases[] = {
      {1011, QStringLiteral("  timeout  "), "transcription stream closed mid-capture \u2014 timeout (1011)"},
      {1000, QString(), "transcription stream closed mid-capture"},
      {4000, QStringLiteral(" \t "), "transcription stream closed mid-capture"},
  };
  for (const auto& c : cases) {
    standin = std::make_unique<StandIn>();
    const auto before = rec.without_levels().size();
    start();
    ASSERT_TRUE(wait_connected());
    ASSERT_TRUE(audio->wait_for_running_stream());
    standin->send_result("so far", true);
    ASSERT_TRUE(rec.wait_until([&] { return rec.without_levels().size() >= before + 2; }));
    standin->conn->close(static_cast<QWebSocketProtocol::CloseCode>(c.code), c.reason);
    ASSERT_TRUE(wait_ended());

    auto ev = rec.without_levels();
    ev.erase(ev.begin(), ev.begin() + static_cast<std::ptrdiff_t>(before));
    ASSERT_EQ(ev.size(), 5u) << c.error;
    EXPECT_EQ(ev[1].name, "transcript:chunk");
    EXPECT_EQ(ev[2], (RecordedEvent{"capture:error", capture_error_json(c.error)}));
    EXPECT_EQ(ev[3], (RecordedEvent{"transcript:complete", R"({"text":"so far"})"}));
    EXPECT_EQ(ev[4], kStopped);
    EXPECT_FALSE(is_capture_running(state));
    EXPECT_FALSE(audio->stream_running());
  }
}

TEST_F(SessionFixture, ABrokenConnectionNamesTheReadError) {
  start();
  ASSERT_TRUE(wait_connected());
  ASSERT_TRUE(audio->wait_for_running_stream());
  standin->conn->abort();
  ASSERT_TRUE(wait_ended());
  auto ev = rec.without_levels();
  ASSERT_EQ(ev.size(), 4u);
  EXPECT_EQ(ev[1], (RecordedEvent{"capture:error",
                                  capture_error_json("transcription stream closed mid-capture \u2014 The "
                                                     "remote host closed the connection")}));
  EXPECT_EQ(ev[2].name, "transcript:complete");
  EXPECT_EQ(ev[3], kStopped);
}

TEST_F(SessionFixture, AServiceThatNeverClosesIsLeftAfterTheBoundWithTheFinalsItSent) {
  standin->close_after_close_stream = false;
  start();
  ASSERT_TRUE(wait_connected());
  ASSERT_TRUE(audio->wait_for_running_stream());
  standin->send_result("kept", true);
  ASSERT_TRUE(rec.wait_for("transcript:chunk"));
  ASSERT_TRUE(stop_capture(state, rec.emitter()).has_value());
  ASSERT_TRUE(wait_ended());
  EXPECT_EQ(standin->texts.back(), kCloseStreamMessage);
  EXPECT_EQ(rec.names_without_levels(),
            (std::vector<std::string>{"capture:state", "transcript:chunk", "capture:state", "transcript:complete"}));
  EXPECT_EQ(rec.without_levels().back().payload, R"({"text":"kept"})");
}

TEST_F(SessionFixture, ARefusedSourceEndsWithoutClosingTheStreamOrBlamingTheService) {
  struct Case {
    const char* device;
    std::string error;
  };
  const Case cases[] = {
      {"speaker:1", "Unknown device: speaker:1"},
      {"mic:99999999999999999999", "Unknown device: mic:99999999999999999999"},
      {"system:unavailable", "System audio capture is only available on Windows"},
      {"mic:5", "That microphone is no longer available (input 6 of 1). Press Refresh devices and pick it again."},
  };
  for (const auto& c : cases) {
    standin = std::make_unique<StandIn>();
    const auto before = rec.all().size();
    start(c.device);
    ASSERT_TRUE(wait_ended());
    ASSERT_TRUE(rec.wait_until([&] { return standin->client_gone; }));
    auto ev = rec.all();
    ev.erase(ev.begin(), ev.begin() + static_cast<std::ptrdiff_t>(before));
    std::erase_if(ev, [](const RecordedEvent& e) { return e.name == "audio:level"; });
    EXPECT_EQ(ev, (std::vector<RecordedEvent>{{"capture:state", capture_started_json(c.device, false)},
                                              {"capture:error", capture_error_json(c.error)},
                                              kStopped}))
        << c.device;
    EXPECT_EQ(standin->connections, 1) << "refused only once the connection is open";
    EXPECT_EQ(standin->count_text(kCloseStreamMessage), 0u) << c.device;
    EXPECT_EQ(lines_copy().back(), "[audio_capture] error: " + c.error);
  }
}

TEST_F(SessionFixture, AMicrophoneErrorEndsTheCaptureWithoutTranscript) {
  start();
  ASSERT_TRUE(wait_connected());
  ASSERT_TRUE(audio->wait_for_running_stream());
  ASSERT_TRUE(audio->fail_stream("Entity killed"));
  ASSERT_TRUE(wait_ended());
  EXPECT_EQ(rec.without_levels(),
            (std::vector<RecordedEvent>{{"capture:state", capture_started_json("mic:0", false)},
                                        {"capture:error", capture_error_json("FakeAudio mic stream error: Entity killed")},
                                        kStopped}));
  EXPECT_EQ(lines_copy(), (std::vector<std::string>{"[audio_capture] FakeAudio mic stream error: Entity killed",
                                                    "[audio_capture] error: FakeAudio mic stream error: Entity killed"}));
}

TEST_F(SessionFixture, AStopRightAfterTheStartStillClosesInOrder) {
  start();
  ASSERT_TRUE(stop_capture(state, rec.emitter()).has_value());
  ASSERT_TRUE(wait_ended());
  EXPECT_EQ(rec.names_without_levels(),
            (std::vector<std::string>{"capture:state", "capture:state", "transcript:complete"}));
  EXPECT_EQ(rec.without_levels().back().payload, R"({"text":""})");
  EXPECT_EQ(standin->count_text(kCloseStreamMessage), 1u);
}

TEST_F(SessionFixture, ATokenWithALineBreakIsRefusedBeforeAnyConnection) {
  start("mic:0", "test-token\n");
  ASSERT_TRUE(wait_ended());
  EXPECT_EQ(rec.without_levels(),
            (std::vector<RecordedEvent>{
                {"capture:state", capture_started_json("mic:0", false)},
                {"capture:error", capture_error_json("Invalid Deepgram token: failed to parse header value")},
                kStopped}));
  EXPECT_EQ(standin->connections, 0);
}

// The opening request as bytes on the wire, and the bound on a service that accepts the
// connection but never answers the handshake.
TEST_F(SessionFixture, OpeningRequestBytesAndTheConnectBound) {
  QTcpServer raw;
  ASSERT_TRUE(raw.listen(QHostAddress::LocalHost, 0));
  QByteArray head;
  QTcpSocket* peer = nullptr;
  QObject::connect(&raw, &QTcpServer::newConnection, [&] {
    peer = raw.nextPendingConnection();
    QObject::connect(peer, &QTcpSocket::readyRead, [&] { head += peer->readAll(); });
  });
  auto svc = services();
  svc.listen_base = "ws://127.0.0.1:" + std::to_string(raw.serverPort()) + "/v1/listen";
  svc.timings.connect_bound = std::chrono::milliseconds(300);
  start("mic:0", "tok\ten", std::string(" a b"), svc);
  ASSERT_TRUE(wait_ended());

  const std::string text = head.toStdString();
  const std::string request_line = "GET /v1/listen?" + listen_query(std::string(" a b")) + " HTTP/1.1\r\n";
  EXPECT_TRUE(text.starts_with(request_line)) << text;
  EXPECT_NE(text.find("\r\nAuthorization: Bearer tok\ten\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("&tag=+a+b HTTP/1.1"), std::string::npos);
  EXPECT_EQ(rec.without_levels(),
            (std::vector<RecordedEvent>{{"capture:state", capture_started_json("mic:0", false)},
                                        {"capture:error", capture_error_json("Deepgram connect failed: no answer within 300 ms")},
                                        kStopped}));
}

TEST_F(SessionFixture, SystemAudioStreamsTheMonitorAsTheServerConvertsIt) {
  for (const bool mix : {false, true}) {  // "system:default" ignores the mixing flag
    standin = std::make_unique<StandIn>();
    start("system:default", "test-token", std::nullopt, {}, mix);
    ASSERT_TRUE(wait_connected());
    ASSERT_TRUE(audio->wait_for_running_stream(testing::deadline(), true));
    EXPECT_FALSE(audio->stream_running(false)) << "no microphone is opened";
    const auto opened = audio->last_opened();
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->first.id, "speaker");
    EXPECT_EQ(opened->second, (platform::AudioFormat{16000, 1}));

    feed_monitor(0.5f);
    ASSERT_TRUE(rec.wait_until([&] { return standin->binary_bytes() >= 3200; }));
    const auto samples = received_samples();
    EXPECT_EQ(samples.size(), 1600u);
    EXPECT_EQ(samples.front(), 16383);
    EXPECT_EQ(level_sources(), std::set<std::string>{R"({"source":"system")"});
    ASSERT_TRUE(stop_capture(state, rec.emitter()).has_value());
    ASSERT_TRUE(wait_ended());
    EXPECT_EQ(rec.without_levels().back(), (RecordedEvent{"transcript:complete", R"({"text":""})"}));
  }
}

TEST_F(SessionFixture, SystemAudioFailuresCarryTheirPrefixes) {
  audio->monitor_error = "there is no default output";
  start("system:default");
  ASSERT_TRUE(wait_ended());
  EXPECT_EQ(rec.without_levels()[1],
            (RecordedEvent{"capture:error", capture_error_json("Failed to get default render device: there is no default output")}));

  audio->monitor_error.reset();
  standin = std::make_unique<StandIn>();
  start("system:default");
  ASSERT_TRUE(wait_connected());
  ASSERT_TRUE(audio->wait_for_running_stream(testing::deadline(), true));
  ASSERT_TRUE(audio->fail_stream("Connection terminated", true));
  ASSERT_TRUE(wait_ended());
  EXPECT_EQ(rec.without_levels().back(), kStopped);
  EXPECT_EQ(lines_copy().back(), "[audio_capture] error: Failed to read from device: Connection terminated");
}

TEST_F(SessionFixture, MixedModeAddsBothSourcesSampleForSample) {
  start_mixed();
  ASSERT_TRUE(wait_connected());
  ASSERT_TRUE(audio->wait_for_running_stream());
  ASSERT_TRUE(audio->wait_for_running_stream(testing::deadline(), true));
  feed_blocks(10);     // 1600 microphone samples of 0.25
  feed_monitor(0.125f);  // 1600 system samples of 0.125
  ASSERT_TRUE(rec.wait_until([&] { return standin->binary_bytes() >= 3200; }));
  const auto samples = received_samples();
  ASSERT_EQ(samples.size(), 1600u);
  for (auto v : samples) ASSERT_EQ(v, 8191 + 4095);
  EXPECT_EQ(level_sources(), (std::set<std::string>{R"({"source":"mic")", R"({"source":"system")"}));

  ASSERT_TRUE(stop_capture(state, rec.emitter()).has_value());
  ASSERT_TRUE(wait_ended());
  EXPECT_EQ(rec.names_without_levels(), (std::vector<std::string>{"capture:state", "capture:state", "transcript:complete"}));
  EXPECT_EQ(standin->count_text(kCloseStreamMessage), 1u);
}

// A microphone that cannot be opened leaves system audio streaming alone; its error is
// the capture's at the stop, in place of the transcript.
TEST_F(SessionFixture, MixedModeWithAFailedMicrophoneStreamsSystemAudioAndReportsAtTheStop) {
  start_mixed("mic:5");
  ASSERT_TRUE(wait_connected());
  ASSERT_TRUE(audio->wait_for_running_stream(testing::deadline(), true));
  feed_monitor(0.125f);
  ASSERT_TRUE(rec.wait_until([&] { return standin->binary_bytes() >= 3200; }));
  EXPECT_EQ(received_samples(), std::vector<std::int16_t>(1600, 4095));
  EXPECT_TRUE(is_capture_running(state));
  EXPECT_EQ(rec.names_without_levels(), std::vector<std::string>{"capture:state"});

  ASSERT_TRUE(stop_capture(state, rec.emitter()).has_value());
  ASSERT_TRUE(wait_ended());
  const std::string error = "That microphone is no longer available (input 6 of 1). Press Refresh devices and pick it again.";
  EXPECT_EQ(rec.without_levels(), (std::vector<RecordedEvent>{{"capture:state", capture_started_json("mic:5", true)},
                                                               kStopped,
                                                               {"capture:error", capture_error_json(error)}}));
  EXPECT_EQ(lines_copy().back(), "[audio_capture] error: " + error);
}

// A capture stopped while its connection is still being made: when the connect bound
// runs out it ends as a stop that heard nothing, not with an error the page would show
// while a newer capture runs.
TEST_F(SessionFixture, AStopDuringAConnectThatNeverCompletesReportsNoError) {
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
  auto svc = services();
  svc.listen_base = "ws://127.0.0.1:" + std::to_string(silent.serverPort()) + "/v1/listen";
  svc.timings.connect_bound = std::chrono::milliseconds(300);
  start("mic:0", "tok", std::nullopt, svc);
  ASSERT_TRUE(stop_capture(state, rec.emitter()).has_value());
  start();  // the next capture, on the working stand-in
  ASSERT_TRUE(wait_connected());
  ASSERT_TRUE(rec.wait_until([&] { return rec.count("transcript:complete") >= 1; }));
  ASSERT_TRUE(rec.wait_until([&] { return threads_ended.load() >= 1; }));
  EXPECT_EQ(rec.count("capture:error"), 0u);
  EXPECT_TRUE(is_capture_running(state));
  EXPECT_EQ(rec.names_without_levels(),
            (std::vector<std::string>{"capture:state", "capture:state", "capture:state", "transcript:complete"}));
  EXPECT_TRUE(lines_copy().empty());
}

TEST_F(SessionFixture, AResultLargerThanFourMebibytesIsReadNotFatal) {
  start();
  ASSERT_TRUE(wait_connected());
  ASSERT_TRUE(audio->wait_for_running_stream());
  standin->send_result(std::string(6 * 1024 * 1024, 'a'), true);
  standin->send_result("after", true);
  ASSERT_TRUE(rec.wait_for("transcript:chunk", 2));
  EXPECT_EQ(rec.count("capture:error"), 0u);
  EXPECT_TRUE(is_capture_running(state));
}

TEST_F(SessionFixture, NoServiceListeningIsAConnectFailure) {
  auto svc = services();
  QTcpServer probe;
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
  svc.listen_base = "ws://127.0.0.1:" + std::to_string(probe.serverPort()) + "/v1/listen";
  probe.close();  // nothing listens there any more
  start("mic:0", "tok", std::nullopt, svc);
  ASSERT_TRUE(wait_ended());
  auto ev = rec.without_levels();
  ASSERT_EQ(ev.size(), 3u);
  EXPECT_EQ(ev[1], (RecordedEvent{"capture:error", capture_error_json("Deepgram connect failed: Connection refused")}));
  EXPECT_EQ(ev[2], kStopped);
}

}  // namespace
}  // namespace rozeviz
