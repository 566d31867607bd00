// The local-model path: the prompt byte for byte, the fence stripping, the switch, the
// request it sends, how answers are read and merged, and the bounded HTTP call against a
// small server on 127.0.0.1.
#include "load/local_extraction.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fakes/event_recorder.h"
#include "core/json/json_value.h"
#include "load/extraction_prompt.h"
#include "load/local_model_http.h"

namespace rozeviz {
namespace {

// Size, line count, start and end are checked before the hash because they hint at what changed,
// while the hash can only say that something did. A deliberate change to the prompt needs the
// numbers and the hash updated together.
TEST(LocalExtractionPrompt, IsTheGoldenText) {
  const std::string_view p = LOAD_EXTRACTION_PROMPT;
  EXPECT_EQ(p.size(), 4351u);
  EXPECT_EQ(std::count(p.begin(), p.end(), '\n'), 83);
  EXPECT_TRUE(p.starts_with("You are a logistics data extraction assistant."));
  EXPECT_TRUE(p.ends_with("}\n\nTranscript:\n"));
  const QByteArray hash =
      QCryptographicHash::hash(QByteArray(p.data(), static_cast<qsizetype>(p.size())), QCryptographicHash::Sha256);
  EXPECT_EQ(hash.toHex().toStdString(), "a40211cb270770150074173a32dd945fb05b93b1e18d005e36d5ade32fcda12b");
  // The example in it is an answer the reader takes.
  const auto open = p.find("\n{\n");
  // Looks for a closing brace alone at the start of its line, so an indented brace of an inner
  // object does not end the example early.
  const auto close = p.find("\n}\n", open);
  ASSERT_NE(close, std::string_view::npos);
  // Both matches begin at a newline, so the text runs from open + 1 to close + 1 inclusive. With
  // open = 10 and close = 50 that is positions 11 to 51, or 41 characters.
  auto example = load_fields_from_json_text(p.substr(open + 1, close - open + 1));
  ASSERT_TRUE(example.has_value()) << example.error();
  EXPECT_EQ(example->data.rate, "$2.80/mile");
}

TEST(LocalExtraction, StripsCodeFences) {
  // Outer white space is trimmed, and fences that follow each other directly all go, as in the
  // third case. A newline between two opening fences stops this, so the second one stays in the
  // fourth case. The json tag is matched in lower case; with JSON just the backticks are removed
  // and the word remains.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"```json\n{\"a\":1}\n```", "{\"a\":1}"},
      {"  ```\n{}\n```  \n", "{}"},
      {"```json```json{}``````", "{}"},
      {"```json\n```json\n{}\n```", "```json\n{}"},
      {"```JSON\n{}\n```", "JSON\n{}"},
      {"{}", "{}"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(strip_code_fences(in), out) << in;
}

TEST(LocalExtraction, SwitchedOnOnlyByALocalAddress) {
  for (const char* on : {"http://localhost:11434", "http://127.0.0.1:9999", "https://example.com/localhost/x"})
    EXPECT_TRUE(local_model_enabled(on)) << on;
  for (const char* off : {"", "https://ollama.com", "http://LOCALHOST:11434", "http://127.0.0.2"})
    EXPECT_FALSE(local_model_enabled(off)) << off;
}

// The command body with a scripted model answer.
struct ExtractFixture : ::testing::Test {
  ConfigState config;
  ExtractionStore store;
  testing::EventRecorder rec;
  std::vector<std::pair<std::string, std::string>> posts;  // url, body
  // What the scripted post returns next. Tests set it through respond() or directly, and it stays
  // in place until it is replaced.
  std::expected<HttpAnswer, std::string> answer = HttpAnswer{200, "{}"};

  void configure(std::string base_url, std::string model = kDefaultOllamaModel) {
    config.config = std::make_shared<LlmConfig>(LlmConfig{std::move(base_url), std::move(model)});
  }
  // Wraps the model's text the way the generate endpoint does, as a JSON string under "response".
  // Escaping it lets a test use quotes and newlines freely.
  void respond(std::string response_text) {
    std::string body = R"({"model":"m","response":)";
    json::append_json_string(body, response_text);
    body += R"(,"done":true})";
    answer = HttpAnswer{200, body};
  }
  // Runs the command with a post that records the request and returns the scripted answer, so no
  // network is involved. The store belongs to the fixture, so a second run in the same test merges
  // into what the first one left.
  std::expected<RozevIZDataWithConfidence, std::string> run(std::string transcript = "Broker: pickup in Amarillo") {
    LocalExtractionDeps deps;
    deps.post = [this](const std::string& url, const std::string& body, const LocalModelLimits&) {
      posts.emplace_back(url, body);
      return answer;
    };
    deps.notify = rec.emitter();
    return extract_load_data(ExtractionRequest{std::move(transcript)}, config, store, deps);
  }
};

TEST_F(ExtractFixture, RefusesUnlessTheBaseAddressIsLocal) {
  // Neither the default address nor an empty one is local. The refusal must come before anything
  // happens: no request, no event and an unchanged store.
  for (const char* base : {kDefaultOllamaBaseUrl, ""}) {
    configure(base);
    auto r = run();
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), LOCAL_MODEL_REFUSAL);
    EXPECT_EQ(r.error().size(), 167u);
  }
  EXPECT_TRUE(posts.empty());
  EXPECT_TRUE(rec.all().empty());
  EXPECT_EQ(store.snapshot(), empty_load_record());
}

TEST_F(ExtractFixture, SendsThePromptToTheFixedEndpointAndMergesAFencedAnswer) {
  configure("http://example.test:8080/localhost", "llama-local");
  respond("```json\n{\"data\":{\"pickup_location\":\"Amarillo, TX\"},\"confidence\":{\"pickup_location\":0.95}}\n```");
  auto r = run("Broker: pickup in Amarillo");
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(r->data.pickup_location, "Amarillo, TX");
  // The store was empty before, and the command returns the merged record, not just the model's
  // answer, so the two must be equal.
  EXPECT_EQ(store.snapshot(), *r);

  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].first, "http://127.0.0.1:11434/api/generate");
  auto body = json::parse(posts[0].second);
  ASSERT_TRUE(body.has_value());
  // Exactly three members are sent. With stream off, Ollama answers with one JSON object instead
  // of a series of them, which the reading of the answer relies on.
  ASSERT_EQ(body->get_object()->size(), 3u);
  EXPECT_EQ(body->find("stream")->get_bool(), false);
  EXPECT_EQ(*body->find("model")->get_string(), "llama-local");
  // The transcript follows the prompt directly, with nothing between them; the prompt itself ends
  // in a newline.
  EXPECT_EQ(*body->find("prompt")->get_string(), std::string(LOAD_EXTRACTION_PROMPT) + "Broker: pickup in Amarillo");

  ASSERT_EQ(rec.all().size(), 1u);
  EXPECT_EQ(rec.all()[0].name, "load:fields");
  EXPECT_EQ(rec.all()[0].payload, write_load_fields_json(*r));
}

TEST_F(ExtractFixture, AnswersThatDoNotReadFailWithTheRawAnswer) {
  configure("http://localhost:11434");
  // Three answers that are still not JSON after stripping: one keeps the word JSON, one has prose
  // in front of the object, and one keeps an inner fence.
  const std::vector<std::string> unreadable = {
      "```JSON\n{\"data\":{}}\n```",
      "Here is the load: {\"data\":{}}",
      "```json\n```json\n{}\n```",
  };
  for (const auto& response : unreadable) {
    respond(response);
    auto r = run();
    ASSERT_FALSE(r.has_value()) << response;
    EXPECT_TRUE(r.error().starts_with(LOCAL_MODEL_PARSE_PREFIX)) << r.error();
    // The error ends with the answer as the model gave it, fences included, and not with the
    // stripped text that failed to parse.
    EXPECT_TRUE(r.error().ends_with(". Raw: " + response)) << r.error();
  }
  EXPECT_TRUE(rec.all().empty());
  EXPECT_EQ(store.snapshot(), empty_load_record());
}

TEST_F(ExtractFixture, AnAllPlaceholderAnswerStillTellsTheWindows) {
  configure("http://127.0.0.1:11434");
  respond(R"({"data":{"pickup_location":"Dallas, TX"},"confidence":{"pickup_location":0.9}})");
  auto first = run();
  ASSERT_TRUE(first.has_value());
  // N/A, "Not mentioned." and an empty text all count as no information. They must not overwrite
  // Dallas, TX from the first run, and the confidence given for the dropped rate must not be kept
  // either.
  respond(R"({"data":{"pickup_location":"N/A","rate":"Not mentioned.","commodity":""},"confidence":{"rate":0.9}})");
  auto second = run();
  ASSERT_TRUE(second.has_value()) << second.error();
  EXPECT_EQ(*second, *first);
  // The second run changed nothing in the record, yet it sends its event like the first.
  EXPECT_EQ(rec.count("load:fields"), 2u);
}

TEST_F(ExtractFixture, FailedCallsNameTheirCause) {
  configure("http://localhost:11434");
  struct Case {
    std::expected<HttpAnswer, std::string> answer;
    std::string error;
  };
  // With a failing status the body itself is given as the cause. A 200 answer that is not JSON, or
  // that lacks "response", gives one fixed text, and a failed transport passes its own message on.
  const std::vector<Case> cases = {
      {HttpAnswer{404, R"({"error":"model 'x' not found"})"}, R"(Local Ollama generation failed: {"error":"model 'x' not found"})"},
      {HttpAnswer{200, "<html>proxy</html>"}, "Local Ollama generation failed: Ollama JSON error"},
      {HttpAnswer{200, R"({"done":true})"}, "Local Ollama generation failed: Ollama JSON error"},
      {std::unexpected(std::string("no answer within 180 s")), "Local Ollama generation failed: no answer within 180 s"},
  };
  for (const auto& c : cases) {
    answer = c.answer;
    auto r = run();
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), c.error);
  }
  EXPECT_TRUE(rec.all().empty());
}

// The real HTTP call against a server on this computer that answers as told.
struct HttpFixture : ::testing::Test {
  QTcpServer server;
  // Called once a complete request has arrived. The test decides here whether and how the server
  // answers.
  std::function<void(QTcpSocket*)> on_request;

  void SetUp() override {
    testing::ensure_qt_app();
    // Port 0 lets the system choose a free port, so runs side by side do not collide; url() asks
    // the server which one it got.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&server, &QTcpServer::newConnection, [this] {
      QTcpSocket* peer = server.nextPendingConnection();
      // A request may come in several pieces, so the bytes are gathered across readyRead signals.
      // The lambda shares ownership of the buffer, which keeps it alive after this handler has
      // returned.
      auto head = std::make_shared<QByteArray>();
      QObject::connect(peer, &QTcpSocket::readyRead, peer, [this, peer, head] {
        *head += peer->readAll();
        // The whole request is in once the body of Content-Length has come.
        const auto end = head->indexOf("\r\n\r\n");
        if (end < 0) return;
        const auto at = head->toLower().indexOf("content-length: ");
        // The header name with its colon and space is 16 characters, so the number runs from at +
        // 16 to the end of that line. Lowering the case does not move ASCII bytes, so the offset
        // holds in the original too. Without the header the body counts as empty.
        const int length = at < 0 ? 0 : head->mid(at + 16, head->indexOf("\r\n", at) - at - 16).toInt();
        if (head->size() < end + 4 + length) return;
        if (on_request) on_request(peer);
      });
    });
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(server.serverPort()) + "/api/generate"; }

  std::expected<HttpAnswer, std::string> post(const LocalModelLimits& limits, std::string target = {}) {
    if (target.empty()) target = url();
    // The call blocks, so it runs on a thread of its own while this one keeps the server's events
    // going; on this thread the server could never answer. Capturing by reference works because
    // done.get() waits for the call to end before the locals go.
    auto done = std::async(std::launch::async, [&] { return post_json_bounded(target, R"({"stream":false})", limits); });
    while (done.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done.get();
  }
};

TEST_F(HttpFixture, ReadsStatusAndBody) {
  on_request = [](QTcpSocket* peer) {
    // The body is 17 bytes with its final newline, matching Content-Length. A status of 500 is
    // still an answer, so it comes back as a value; turning it into an error is left to the
    // caller.
    peer->write("HTTP/1.1 500 Internal Server Error\r\nContent-Type: application/json\r\nContent-Length: 17\r\n"
                "Connection: close\r\n\r\n{\"error\":\"boom\"}\n");
    peer->disconnectFromHost();
  };
  auto r = post({});
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(r->status, 500);
  EXPECT_EQ(r->body, "{\"error\":\"boom\"}\n");
}

TEST_F(HttpFixture, ASlowModelEndsAtTheTimeLimit) {
  on_request = [](QTcpSocket*) {};  // never answers
  auto r = post({.time_limit = std::chrono::milliseconds(300)});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "no answer within 300 ms");
}

TEST_F(HttpFixture, AnOversizedAnswerIsCutOff) {
  // The server announces and sends 65536 bytes against a limit of 4096, which the message gives as
  // 4 KiB.
  on_request = [](QTcpSocket* peer) {
    peer->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 65536\r\n\r\n");
    peer->write(QByteArray(65536, 'a'));
  };
  auto r = post({.max_answer_bytes = 4096});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "the answer is larger than 4 KiB");
}

TEST_F(HttpFixture, NoServerIsATransportFailure) {
  // The address is taken first because serverPort() gives 0 once the server is closed. The port
  // was in use a moment ago, so connecting to it is refused at once.
  const std::string target = url();
  server.close();
  auto r = post({}, target);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "Reqwest error: Connection refused");
}

}  // namespace
}  // namespace rozeviz
