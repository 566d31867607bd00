/*
 * Checks the client side of a streaming transcription session without opening a socket. The first
 * tests fix the exact texts: request address, authorization header, parsed results and event
 * payloads. The rest drive the two halves of a running session. The writer moves queued audio into
 * a frame sink, and the reader turns incoming text into events and a final transcript. Both share
 * a capture handle whose stop flag tells a failure during capture from an end that was asked for.
 */
#include "audio_capture/listen_protocol.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "audio_capture/transcription.h"
#include "core/text_trim.h"
#include "fakes/event_recorder.h"

namespace rozeviz {
namespace {

// Compared as one string, so the order of the parameters counts as well as their values. Spaces
// inside key terms are written as plus signs.
const std::string kFixedQuery =
    "encoding=linear16&sample_rate=16000&channels=1&punctuate=true&interim_results=true"
    "&model=nova-3&language=en&numerals=true&mip_opt_out=true"
    "&keyterm=reefer&keyterm=dry+van&keyterm=flatbed&keyterm=step+deck&keyterm=conestoga"
    "&keyterm=lumper&keyterm=detention&keyterm=layover&keyterm=deadhead&keyterm=drop+and+hook"
    "&keyterm=live+load&keyterm=live+unload&keyterm=FCFS&keyterm=BOL&keyterm=T-check"
    "&keyterm=hazmat&keyterm=pallet+jack&keyterm=per+mile&keyterm=all+in&keyterm=MC+number"
    "&keyterm=rate+confirmation&keyterm=dispatcher";

TEST(ListenAddress, ExactQueryBytesAndTag) {
  struct Case {
    std::optional<std::string> capture_id;
    std::string tail;
  };
  // A missing and an empty id both leave the tag out, but a single space is kept and sent as a
  // plus sign. The escaping is that of HTML forms: the asterisk stays, the tilde becomes %7E, and
  // a non-ASCII character is escaped byte by byte in UTF-8.
  const Case cases[] = {
      {std::nullopt, ""},
      {std::string(""), ""},
      {std::string(" "), "&tag=+"},
      {std::string("cap_01.a-b*"), "&tag=cap_01.a-b*"},
      {std::string(" a b/c~&=?%+"), "&tag=+a+b%2Fc%7E%26%3D%3F%25%2B"},
      {std::string("\xC3\xA9\n"), "&tag=%C3%A9%0A"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(listen_query(c.capture_id), kFixedQuery + c.tail);
  }
  EXPECT_EQ(listen_url(kDefaultListenBase, std::nullopt),
            "wss://api.deepgram.com/v1/listen?" + kFixedQuery);
}

TEST(ListenAddress, OnlyALoopbackWsAddressMayReplaceThePublicOne) {
  struct Case {
    const char* value;
    std::optional<std::string> base;
  };
  // An address without a path, or with only a slash, gets /v1/listen; another path is kept as
  // given. The host must match as a whole, so a loopback name followed by a further domain is
  // refused. All of 127.x.x.x counts, but only in four-part form, and a port must lie in 1 to
  // 65535. Letter case in the host is ignored for the check and preserved in the result.
  const Case cases[] = {
      {"ws://127.0.0.1:8788", "ws://127.0.0.1:8788/v1/listen"},
      {"ws://127.0.0.1:8788/", "ws://127.0.0.1:8788/v1/listen"},
      {"ws://localhost:9000/speech/v1/listen", "ws://localhost:9000/speech/v1/listen"},
      {"ws://LocalHost", "ws://LocalHost/v1/listen"},
      {"ws://127.8.9.10:1/x", "ws://127.8.9.10:1/x"},
      {"ws://[::1]:8788", "ws://[::1]:8788/v1/listen"},
      {"wss://127.0.0.1:8788", std::nullopt},
      {"http://127.0.0.1:8788", std::nullopt},
      {"ws://example.com", std::nullopt},
      {"ws://127.0.0.1.example.com", std::nullopt},
      {"ws://localhost.example.com", std::nullopt},
      {"ws://10.0.0.1", std::nullopt},
      {"ws://127.1", std::nullopt},
      {"ws://127.0.0.256", std::nullopt},
      {"ws://user@127.0.0.1", std::nullopt},
      {"ws://127.0.0.1:0", std::nullopt},
      {"ws://127.0.0.1:65536", std::nullopt},
      {"ws://127.0.0.1:", std::nullopt},
      {"ws://127.0.0.1:80x", std::nullopt},
      {"ws://127.0.0.1/v1/listen?model=x", std::nullopt},
      {"ws://127.0.0.1/v1/listen#x", std::nullopt},
      {"ws://127.0.0.1/a b", std::nullopt},
      {"ws://[::2]:80", std::nullopt},
      {"ws://", std::nullopt},
      {" ws://127.0.0.1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(loopback_listen_base(c.value), c.base) << c.value;
}

TEST(ListenAddress, EnvironmentVariableRefusedWithOneLine) {
  std::vector<std::string> lines;
  LineWriter err = [&](std::string_view l) { lines.emplace_back(l); };
  // Builds a lookup that answers for this one variable name only, so reading a different name
  // would yield the default and fail the test. The inner lambda copies the value because it
  // outlives the outer call.
  auto env = [](std::optional<std::string> v) {
    return [v](const char* name) -> std::optional<std::string> {
      return std::string(name) == "ROZEVIZ_LISTEN_URL" ? v : std::nullopt;
    };
  };
  EXPECT_EQ(listen_base_from_env(env(std::nullopt), err), kDefaultListenBase);
  // An empty variable counts as unset: it selects the default without writing a line.
  EXPECT_EQ(listen_base_from_env(env(std::string("")), err), kDefaultListenBase);
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(listen_base_from_env(env(std::string("ws://127.0.0.1:8788")), err),
            "ws://127.0.0.1:8788/v1/listen");
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(listen_base_from_env(env(std::string("wss://evil.example/v1/listen")), err), kDefaultListenBase);
  // No line was written before this call, so the comparison also proves that a refusal writes
  // exactly one.
  EXPECT_EQ(lines, std::vector<std::string>{
                       "[audio_capture] ignoring ROZEVIZ_LISTEN_URL: only a loopback ws:// address is "
                       "accepted; using the public listen address"});
}

TEST(BearerHeader, ControlBytesOtherThanTabAreRefused) {
  // The same fixed text is expected for each refused token, so the message never repeats any part
  // of the token.
  const std::string refused = "Invalid Deepgram token: failed to parse header value";
  struct Case {
    std::string token;
    bool ok;
  };
  // The token with a zero byte needs its explicit length, since a plain literal would end at the
  // zero and look valid.
  const Case cases[] = {
      {"abc.DEF-123", true},
      {"a\tb", true},
      {"  padded  ", true},           // sent exactly as received
      {"t\xC3\xA9st", true},          // bytes above 127 are opaque header bytes
      {"abc\n", false},
      {"abc\r\nX-Evil: 1", false},
      {std::string("a\0b", 3), false},
      {"a\x1f", false},
      {"a\x7f", false},
  };
  for (const auto& c : cases) {
    auto v = bearer_header_value(c.token);
    if (c.ok) {
      ASSERT_TRUE(v.has_value()) << c.token;
      EXPECT_EQ(*v, "Bearer " + c.token);
    } else {
      ASSERT_FALSE(v.has_value()) << c.token;
      EXPECT_EQ(v.error(), refused);
    }
  }
}

TEST(TrimWhiteSpace, UnicodeWhiteSpaceAtBothEnds) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"", ""},
      {" \t\n", ""},
      {"  Hello world ", "Hello world"},
      {"\xC2\xA0x\xE3\x80\x80", "x"},             // no-break space, ideographic space
      {"\xE2\x80\x8B" "x", "\xE2\x80\x8B" "x"},   // zero-width space is not white space
      {"a \xE2\x80\xA8", "a"},                    // line separator
      {"\xFF x \xFF", "\xFF x \xFF"},             // broken bytes stay
  };
  for (const auto& c : cases) EXPECT_EQ(trim_white_space(c.in), c.out) << c.in;
}

TEST(ListenResults, FieldsAndTheirDefaults) {
  struct Case {
    const char* frame;
    std::optional<ListenResult> result;
  };
  // Only text that is not JSON gives no result. Valid JSON of any shape gives one, with each field
  // falling back by itself: a value of the wrong type counts as missing, so the string "true" is
  // not final, while is_final is still read when the alternatives are empty.
  const Case cases[] = {
      {R"({"is_final":true,"channel":{"alternatives":[{"transcript":"Hello","confidence":0.98}]}})",
       ListenResult{"Hello", true, 0.98}},
      {R"({"channel":{"alternatives":[{"transcript":"Hel"}]}})", ListenResult{"Hel", false, 0}},
      {R"({"is_final":"true","channel":{"alternatives":[{"transcript":"x","confidence":1}]}})",
       ListenResult{"x", false, 1.0}},
      {R"({"is_final":true,"channel":{"alternatives":[]}})", ListenResult{"", true, 0}},
      {R"({"channel":{"alternatives":[{"transcript":7,"confidence":"high"}]}})", ListenResult{"", false, 0}},
      {R"({"type":"Metadata"})", ListenResult{"", false, 0}},
      {R"([1,2])", ListenResult{"", false, 0}},
      {"not json", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(read_listen_result(c.frame), c.result) << c.frame;
}

TEST(ListenPayloads, ExactTexts) {
  EXPECT_EQ(transcript_chunk_json({"Hi \"there\"", true, 0.5, 1718000000123}),
            R"({"text":"Hi \"there\"","is_final":true,"confidence":0.5,"timestamp":1718000000123})");
  // Trimming happens only here, for the complete transcript; the device id below keeps its spaces.
  EXPECT_EQ(transcript_complete_json(" Hello world "), R"({"text":"Hello world"})");
  EXPECT_EQ(transcript_complete_json(""), R"({"text":""})");
  EXPECT_EQ(capture_started_json(" mic:1 ", true), R"({"running":true,"deviceId":" mic:1 ","mixSystemAudio":true})");
  EXPECT_EQ(capture_stopped_json(), R"({"running":false})");
  // The error payload is a bare JSON string, not an object like the others.
  EXPECT_EQ(capture_error_json("a \"b\""), R"("a \"b\"")");
  // A clock set before 1970 gives 0; converting -5000 ms to an unsigned number would give a huge
  // timestamp instead.
  EXPECT_EQ(unix_millis(std::chrono::system_clock::time_point{} - std::chrono::seconds(5)), 0u);
}

TEST(CloseDetail, ReasonTrimmedThenCode) {
  EXPECT_EQ(close_detail_from_frame(1011, "  timeout  "), "timeout (1011)");
  EXPECT_EQ(close_detail_from_frame(1000, ""), std::nullopt);
  // A blank reason drops the code too, so 4001 alone produces no detail.
  EXPECT_EQ(close_detail_from_frame(4001, " \t "), std::nullopt);
  EXPECT_EQ(stream_closed_text(std::string("timeout (1011)")),
            "transcription stream closed mid-capture \u2014 timeout (1011)");
  EXPECT_EQ(stream_closed_text(std::nullopt), "transcription stream closed mid-capture");
}

// ---- sender and reader, without a socket ----------------------------------------------

class FakeSink : public FrameSink {
 public:
  std::vector<std::string> frames;  // "B:<size>" or "T:<text>"
  // While set, both sends return false and record nothing, and error_text supplies the reason the
  // writer reports.
  bool fail = false;
  // Set by hand in the tests; sending does not raise it, so a stall lasts exactly as long as a
  // test wants.
  std::int64_t unsent = 0;

  bool send_binary(std::span<const std::uint8_t> bytes) override {
    if (fail) return false;
    frames.push_back("B:" + std::to_string(bytes.size()));
    return true;
  }
  bool send_text(std::string_view text) override {
    if (fail) return false;
    frames.push_back("T:" + std::string(text));
    return true;
  }
  std::int64_t unsent_bytes() const override { return unsent; }
  std::string error_text() const override { return fail ? "Broken pipe" : ""; }
};

struct WriterFixture : ::testing::Test {
  std::shared_ptr<AudioQueue> queue = std::make_shared<AudioQueue>();
  FakeSink sink;
  std::shared_ptr<CaptureHandle> handle = std::make_shared<CaptureHandle>();
  testing::EventRecorder rec;
  std::vector<std::string> lines;
  // Must stay the last member: members are built in declaration order, and the writer is given the
  // queue, sink, handle, recorder and lines above it.
  TranscriptionWriter writer{queue, sink, handle, rec.emitter(),
                             [this](std::string_view l) { lines.emplace_back(l); }};
};

TEST_F(WriterFixture, ChunksAsBinaryFramesThenCloseStreamOnceTheQueueIsClosedAndEmpty) {
  queue->try_push(AudioChunk(320, 1));
  queue->try_push(AudioChunk{});  // never sent: an empty frame would end the stream
  queue->try_push(AudioChunk(640, 2));
  // drain returns true when it sent something and false when nothing could go out, whether the
  // queue was empty or the socket stalled.
  EXPECT_TRUE(writer.drain());
  EXPECT_FALSE(writer.drain());  // nothing new: the keep-alive wait goes on
  writer.keepalive_due();
  queue->try_push(AudioChunk(2, 3));
  queue->close();
  // One call sends the remaining chunk and then CloseStream, in that order, since the service must
  // get all audio before the end message.
  EXPECT_TRUE(writer.drain());
  EXPECT_TRUE(writer.done());
  writer.keepalive_due();  // after the end nothing more goes out
  EXPECT_EQ(sink.frames, (std::vector<std::string>{"B:320", "B:640", R"(T:{"type": "KeepAlive"})", "B:2",
                                                   R"(T:{"type": "CloseStream"})"}));
  // Both counts include the space after the colon; a compact JSON writer would give 20 and 22.
  EXPECT_EQ(std::string(kKeepAliveMessage).size(), 21u);
  EXPECT_EQ(std::string(kCloseStreamMessage).size(), 23u);
  EXPECT_TRUE(rec.all().empty());
  EXPECT_FALSE(handle->stop.load());
}

// A stalled socket: chunks stay queued, and no keep-alives pile up behind them to reach
// the service in a burst once the socket moves again.
TEST_F(WriterFixture, AStalledSocketHoldsChunksBackAndSendsNoKeepAlives) {
  for (int i = 0; i < 3; ++i) queue->try_push(AudioChunk(320, 1));
  // Reaching the limit exactly is already enough to hold chunks back.
  sink.unsent = kMaxUnsentAudioBytes;
  EXPECT_FALSE(writer.drain());
  EXPECT_EQ(queue->size(), 3u);
  for (int i = 0; i < 4; ++i) writer.keepalive_due();
  EXPECT_TRUE(sink.frames.empty());

  sink.unsent = 0;
  EXPECT_TRUE(writer.drain());
  EXPECT_EQ(sink.frames.size(), 3u);
  sink.unsent = 960;  // the last audio is still being written
  // 960 bytes is the three chunks just sent. Bytes still waiting suppress the keep-alive even
  // though the queue is empty, and it goes out once the count is back to 0.
  writer.keepalive_due();
  EXPECT_EQ(sink.frames.size(), 3u);
  sink.unsent = 0;
  writer.keepalive_due();
  EXPECT_EQ(sink.frames.back(), std::string("T:") + std::string(kKeepAliveMessage));
  EXPECT_FALSE(writer.done());
}

TEST_F(WriterFixture, AFailedSendStopsTheCaptureWithAnError) {
  queue->try_push(AudioChunk(320, 1));
  sink.fail = true;
  // One failed send ends the writer, raises the stop flag so the capture ends too, and reports the
  // same text as an event and as a prefixed line.
  writer.drain();
  EXPECT_TRUE(writer.done());
  EXPECT_TRUE(handle->stop.load());
  const std::string text = "Could not send audio to Deepgram: Broken pipe";
  EXPECT_EQ(rec.all(), (std::vector<testing::RecordedEvent>{{"capture:error", capture_error_json(text)}}));
  EXPECT_EQ(lines, std::vector<std::string>{"[audio_capture] error: " + text});
}

TEST_F(WriterFixture, AFailedKeepAliveAfterAStopAddsNothing) {
  // The flag is raised before the failure, which makes the same broken send end the writer
  // silently.
  handle->stop.store(true);  // the user stopped; the connection then broke
  sink.fail = true;
  writer.keepalive_due();
  EXPECT_TRUE(writer.done());
  EXPECT_TRUE(rec.all().empty());
  EXPECT_TRUE(lines.empty());
}

struct ReaderFixture : ::testing::Test {
  std::shared_ptr<CaptureHandle> handle = std::make_shared<CaptureHandle>();
  testing::EventRecorder rec;
  // A fixed clock, so that whole payloads can be compared, timestamp included.
  TranscriptionReader reader{handle, rec.emitter(), [] {
                               return std::chrono::system_clock::time_point{} +
                                      std::chrono::milliseconds(1718000000123);
                             }};

  // The text goes into the JSON unescaped, so callers must not pass quotes, backslashes or control
  // characters.
  static std::string result(std::string_view text, bool final) {
    return std::string(R"({"is_final":)") + (final ? "true" : "false") +
           R"(,"channel":{"alternatives":[{"transcript":")" + std::string(text) + R"(","confidence":0.9}]}})";
  }
};

TEST_F(ReaderFixture, ChunksForEveryNonEmptyResultAndOnlyFinalsKept) {
  reader.on_text(result("Hel", false));
  reader.on_text(result("Hello", true));
  reader.on_text(result("", true));
  reader.on_text("garbage");
  reader.on_text(R"({"is_final":true,"channel":{"alternatives":[]}})");
  reader.on_text(result("wor", false));
  reader.on_text(result("world", true));
  // Each kept final is preceded by one space, hence the leading one, which
  // transcript_complete_json trims. The empty finals add neither text nor a second space.
  EXPECT_EQ(reader.final_transcript(), " Hello world");
  EXPECT_EQ(transcript_complete_json(reader.final_transcript()), R"({"text":"Hello world"})");
  auto ev = rec.all();
  // Seven frames give four events: the two interim and two final results that carry text.
  ASSERT_EQ(ev.size(), 4u);
  EXPECT_EQ(ev[0].payload, R"({"text":"Hel","is_final":false,"confidence":0.9,"timestamp":1718000000123})");
  EXPECT_EQ(ev[3].payload, R"({"text":"world","is_final":true,"confidence":0.9,"timestamp":1718000000123})");
}

TEST_F(ReaderFixture, AResultAsLargeAsTheSessionAcceptsIsShownWhole) {
  // A service repeats a long word in its list of words, plain and punctuated: a 5 MiB word
  // makes a 15 MiB message, which the reader must still take rather than skip.
  const std::string word(5u * 1024u * 1024u, 'x');
  std::string frame = result(word, true);
  // The frame ends in four closing characters, so inserting before them puts the word list inside
  // the alternative, right after its confidence.
  frame.insert(frame.size() - 4, R"(,"words":[{"word":")" + word + R"(","punctuated_word":")" + word + R"("}])");
  ASSERT_GT(frame.size(), 3 * word.size());
  ASSERT_LT(frame.size(), kMaxListenFrameBytes);
  reader.on_text(frame);
  reader.on_text(result("Dallas", true));
  auto ev = rec.all();
  ASSERT_EQ(ev.size(), 2u);
  // The letter x needs no JSON escaping, so the payload is exactly the word plus the wrapper
  // around an empty text.
  EXPECT_EQ(ev[0].payload.size(), word.size() + std::string_view(R"({"text":"","is_final":true,"confidence":0.9,"timestamp":1718000000123})").size());
  EXPECT_EQ(reader.final_transcript(), " " + word + " Dallas");
}

TEST_F(ReaderFixture, AnEndWhileRunningIsReportedOnceAndStopsTheCapture) {
  reader.on_end(std::string("timeout (1011)"));
  // The first end settles the outcome: a second one adds no event, and a result arriving later is
  // neither shown nor kept.
  reader.on_end(std::nullopt);
  reader.on_text(result("late", true));
  EXPECT_TRUE(handle->stop.load());
  // The literal needs its own delimiter because the text contains a closing parenthesis followed
  // by a quote, which would end a plain raw string early.
  EXPECT_EQ(rec.all(), (std::vector<testing::RecordedEvent>{
                           {"capture:error", R"j("transcription stream closed mid-capture — timeout (1011)")j"}}));
  EXPECT_EQ(reader.final_transcript(), "");
}

TEST_F(ReaderFixture, AnEndAfterTheStopIsNormal) {
  // With the stop flag already up, the same call still marks the reader as ended but emits no
  // error.
  handle->stop.store(true);
  reader.on_end(std::string("bye (1000)"));
  EXPECT_TRUE(reader.ended());
  EXPECT_TRUE(rec.all().empty());
}

}  // namespace
}  // namespace rozeviz
