// The speech service's realtime listen protocol as the capture uses it: the address and
// its query, the bearer header, the text frames the sender writes, the results the reader
// takes, and the payloads of the transcript and capture events.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/stderr_line.h"
#include "core/llm_config.h"  // EnvLookup

namespace rozeviz {

inline constexpr std::string_view kListenHost = "api.deepgram.com";
inline constexpr std::string_view kListenPath = "/v1/listen";
inline constexpr std::string_view kDefaultListenBase = "wss://api.deepgram.com/v1/listen";
inline constexpr char kListenUrlEnv[] = "ROZEVIZ_LISTEN_URL";

// Trucking terms sent as key terms, in this order.
inline constexpr std::array<std::string_view, 22> LISTEN_KEYTERMS = {
    "reefer",       "dry van",   "flatbed",   "step deck",  "conestoga",   "lumper",
    "detention",    "layover",   "deadhead",  "drop and hook", "live load", "live unload",
    "FCFS",         "BOL",       "T-check",   "hazmat",     "pallet jack", "per mile",
    "all in",       "MC number", "rate confirmation", "dispatcher",
};

inline constexpr std::string_view kKeepAliveMessage = R"({"type": "KeepAlive"})";
inline constexpr std::string_view kCloseStreamMessage = R"({"type": "CloseStream"})";

inline constexpr std::string_view CAPTURE_STATE_EVENT = "capture:state";
inline constexpr std::string_view CAPTURE_ERROR_EVENT = "capture:error";
inline constexpr std::string_view TRANSCRIPT_CHUNK_EVENT = "transcript:chunk";
inline constexpr std::string_view TRANSCRIPT_COMPLETE_EVENT = "transcript:complete";

inline constexpr std::string_view kStreamClosedText = "transcription stream closed mid-capture";

// Form encoding: letters, digits and * - . _ as they are, a space as "+", every other
// byte as "%" and two upper-case hex digits.
std::string form_encode(std::string_view bytes);

// The query after "?": the fixed options, the key terms, then `tag` when the capture id
// is present and not empty (it is not trimmed).
std::string listen_query(const std::optional<std::string>& capture_id);

// base + "?" + query.
std::string listen_url(std::string_view base, const std::optional<std::string>& capture_id);

// The listen address without its query. ROZEVIZ_LISTEN_URL may point it at a loopback
// ws:// address (the local stand-in and tests): "ws://" then "localhost", a 127.x.x.x
// address or "[::1]", an optional port and an optional path (default "/v1/listen"). Any
// other value is ignored with one standard-error line, and the public address is used.
std::string listen_base_from_env(const EnvLookup& getenv_fn, const LineWriter& err);
// Whether `value` is such a loopback address; answers the address to use.
std::optional<std::string> loopback_listen_base(std::string_view value);

// "Bearer " + token, unchanged. A byte below 32 other than the tab, or 127, cannot go in
// a header line (it would end or corrupt the request), so such a token is refused with
// "Invalid Deepgram token: failed to parse header value".
std::expected<std::string, std::string> bearer_header_value(std::string_view token);

// The largest text frame the session accepts, and so the largest the reader parses: a
// service's result message holds its transcript about three times (the text, then each
// word plain and punctuated), so one long word makes a message several times its size.
// A frame beyond it ends the capture with close code 1009 and says so; every frame within
// it is read, so no result is lost without a word.
inline constexpr std::size_t kMaxListenFrameBytes = 64u * 1024u * 1024u;

// What the reader takes from one text frame; none when the frame is not JSON.
struct ListenResult {
  std::string transcript;  // channel.alternatives[0].transcript, else empty
  bool is_final = false;   // is_final, else false
  double confidence = 0;   // channel.alternatives[0].confidence, else 0

  bool operator==(const ListenResult&) const = default;
};
std::optional<ListenResult> read_listen_result(std::string_view frame_text);

struct TranscriptChunk {
  std::string text;
  bool is_final = false;
  double confidence = 0;
  std::uint64_t timestamp = 0;  // ms since the Unix epoch when read; 0 before it
};
std::string transcript_chunk_json(const TranscriptChunk& chunk);
std::uint64_t unix_millis(std::chrono::system_clock::time_point t);

// {"text": the final transcript trimmed of white space}
std::string transcript_complete_json(std::string_view final_transcript);

// Why the stream ended, from its close frame: the trimmed reason, " (", the code, ")";
// none when the trimmed reason is empty.
std::optional<std::string> close_detail_from_frame(std::uint16_t code, std::string_view reason);
// "transcription stream closed mid-capture", then " — " and the detail when there is one.
std::string stream_closed_text(const std::optional<std::string>& detail);

// Capture event payloads.
std::string capture_started_json(std::string_view device_id, bool mix_system_audio);
std::string capture_stopped_json();
std::string capture_error_json(std::string_view text);

}  // namespace rozeviz
