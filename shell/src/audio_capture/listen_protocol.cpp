/*
 * Builds the address, query and authorization value for a speech stream, and turns the frames and
 * state changes that follow into event payloads. listen_base_from_env picks the address, letting
 * an environment value replace the public one only if loopback_listen_base accepts it, and
 * listen_url then adds the encoded query. read_listen_result reduces a text frame to three fields.
 * The JSON writers assemble their objects by hand and leave the quoting of free text to
 * append_json_string. No function here keeps state between calls.
 */
#include "audio_capture/listen_protocol.h"

#include "core/ascii.h"
#include "core/text_trim.h"
#include "core/json/json_value.h"

namespace rozeviz {

std::string form_encode(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    // Plain char may be signed. Without this cast a byte above 127 could be negative, and the
    // shift below would index outside kHex.
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' ||
        c == '-' || c == '.' || c == '_') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      // The high half of the byte goes first: "/" is 0x2F, so 2 and 15 pick "2" and "F" and the
      // output is "%2F".
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

std::string listen_query(const std::optional<std::string>& capture_id) {
  std::string q;
  // The separator depends on q being empty, so the first pair gets no "&". Both key and value are
  // encoded, so an "&" or "=" inside a capture id cannot start another parameter.
  auto pair = [&q](std::string_view key, std::string_view value) {
    if (!q.empty()) q += '&';
    q += form_encode(key);
    q += '=';
    q += form_encode(value);
  };
  pair("encoding", "linear16");
  pair("sample_rate", "16000");
  pair("channels", "1");
  pair("punctuate", "true");
  pair("interim_results", "true");
  pair("model", "nova-3");
  pair("language", "en");
  pair("numerals", "true");
  pair("mip_opt_out", "true");
  // The key is repeated for each term instead of joining the terms: "dry van" becomes its own
  // "keyterm=dry+van".
  for (auto term : LISTEN_KEYTERMS) pair("keyterm", term);
  if (capture_id && !capture_id->empty()) pair("tag", *capture_id);
  return q;
}

std::string listen_url(std::string_view base, const std::optional<std::string>& capture_id) {
  std::string url(base);
  url += '?';
  url += listen_query(capture_id);
  return url;
}

namespace {

bool is_loopback_ipv4(std::string_view host) {
  int parts = 0;
  std::string_view rest = host;
  std::string_view first;
  while (true) {
    auto dot = rest.find('.');
    std::string_view part = rest.substr(0, dot);
    // The length test stands before std::stoi, which throws on a number too large for int; three
    // digits cannot reach that.
    if (!all_digits(part) || part.size() > 3 || std::stoi(std::string(part)) > 255) return false;
    if (parts == 0) first = part;
    ++parts;
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  return parts == 4 && first == "127";
}

bool is_ascii_ci_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// A path we pass on as it is: "/" segments of unreserved characters only, so nothing in it
// needs encoding and no query or fragment can ride along.
bool is_plain_path(std::string_view path) {
  if (!path.starts_with('/')) return false;
  for (char c : path) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> loopback_listen_base(std::string_view value) {
  constexpr std::string_view scheme = "ws://";
  if (!value.starts_with(scheme)) return std::nullopt;
  std::string_view rest = value.substr(scheme.size());
  const auto slash = rest.find('/');
  // Without a slash the position is npos and the whole rest is the authority. A "?" placed there
  // ends up in the host or the port and fails the checks below.
  std::string_view authority = rest.substr(0, slash);
  std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);

  std::string_view host;
  std::string_view port;
  // An IPv6 address contains colons itself, so the bracketed form is split at "]" before a port is
  // looked for. The host keeps its brackets, as the comparison with "[::1]" expects.
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (!after.starts_with(':')) return std::nullopt;
      port = after.substr(1);
      if (port.empty()) return std::nullopt;
    }
  } else {
    const auto colon = authority.find(':');
    host = authority.substr(0, colon);
    if (colon != std::string_view::npos) {
      port = authority.substr(colon + 1);
      // "localhost:" is refused here, so an empty port further down can only mean that none was
      // written.
      if (port.empty()) return std::nullopt;
    }
  }
  const bool loopback = is_ascii_ci_equal(host, "localhost") || host == "[::1]" || is_loopback_ipv4(host);
  if (!loopback) return std::nullopt;
  // Five digits at most keep std::stoi within int: "99999" converts and is then refused as above
  // 65535, while "123456" is refused by its length.
  if (!port.empty() && (!all_digits(port) || port.size() > 5 || std::stoi(std::string(port)) == 0 ||
                        std::stoi(std::string(port)) > 65535))
    return std::nullopt;
  // The default goes in before the path check, so both a given path and the default pass through
  // the same test.
  if (path.empty() || path == "/") path = kListenPath;
  if (!is_plain_path(path)) return std::nullopt;

  std::string base(scheme);
  base += authority;
  base += path;
  return base;
}

// An unset or empty variable, or an empty lookup function, gives the public address silently. Only
// a value that was set and refused writes the line, which names the variable but does not repeat
// its value.
std::string listen_base_from_env(const EnvLookup& getenv_fn, const LineWriter& err) {
  auto value = getenv_fn ? getenv_fn(kListenUrlEnv) : std::nullopt;
  if (!value || value->empty()) return std::string(kDefaultListenBase);
  if (auto base = loopback_listen_base(*value)) return *base;
  if (err)
    err(std::string("[audio_capture] ignoring ") + kListenUrlEnv +
        ": only a loopback ws:// address is accepted; using the public listen address");
  return std::string(kDefaultListenBase);
}

std::expected<std::string, std::string> bearer_header_value(std::string_view token) {
  std::string value = "Bearer ";
  value += token;
  for (char ch : value) {
    // Compared as unsigned, bytes above 127 pass. As signed char they would be negative, fall
    // below 32 and be refused.
    const auto c = static_cast<unsigned char>(ch);
    if ((c < 32 && c != '\t') || c == 127)
      return std::unexpected("Invalid Deepgram token: failed to parse header value");
  }
  return value;
}

// None means the frame did not parse within the size limit. A JSON frame that lacks these fields,
// or has them with another type, still gives a result with the defaults, so callers must expect an
// empty transcript.
std::optional<ListenResult> read_listen_result(std::string_view frame_text) {
  auto doc = json::parse(frame_text, json::ParseOptions{.max_bytes = kMaxListenFrameBytes});
  if (!doc) return std::nullopt;
  ListenResult r;
  if (const auto* f = doc->find("is_final"); f && f->get_bool()) r.is_final = *f->get_bool();
  const json::Value* alt = nullptr;
  if (const auto* channel = doc->find("channel")) {
    if (const auto* alts = channel->find("alternatives")) {
      // Only the first alternative is read. The pointer refers into doc, so it must not outlive
      // this function.
      if (const auto* list = alts->get_array(); list && !list->empty()) alt = &list->front();
    }
  }
  if (alt) {
    if (const auto* t = alt->find("transcript"); t && t->get_string()) r.transcript = *t->get_string();
    if (const auto* c = alt->find("confidence"); c && c->get_f64()) r.confidence = *c->get_f64();
  }
  return r;
}

std::uint64_t unix_millis(std::chrono::system_clock::time_point t) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  // A time before the epoch gives a negative count, which the cast to unsigned would turn into a
  // huge timestamp.
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

std::string transcript_chunk_json(const TranscriptChunk& chunk) {
  std::string out = "{\"text\":";
  json::append_json_string(out, chunk.text);
  out += ",\"is_final\":";
  out += chunk.is_final ? "true" : "false";
  out += ",\"confidence\":";
  json::append_json_number(out, chunk.confidence);
  out += ",\"timestamp\":";
  json::append_json_number(out, chunk.timestamp);
  out += '}';
  return out;
}

std::string transcript_complete_json(std::string_view final_transcript) {
  std::string out = "{\"text\":";
  json::append_json_string(out, trim_white_space(final_transcript));
  out += '}';
  return out;
}

// Reason " idle " with code 1011 gives "idle (1011)". With a blank reason the code is dropped too,
// and stream_closed_text then shows only its fixed sentence.
std::optional<std::string> close_detail_from_frame(std::uint16_t code, std::string_view reason) {
  const auto trimmed = trim_white_space(reason);
  if (trimmed.empty()) return std::nullopt;
  std::string detail(trimmed);
  detail += " (";
  detail += std::to_string(code);
  detail += ')';
  return detail;
}

std::string stream_closed_text(const std::optional<std::string>& detail) {
  std::string text(kStreamClosedText);
  if (detail) {
    text += " \u2014 ";
    text += *detail;
  }
  return text;
}

std::string capture_started_json(std::string_view device_id, bool mix_system_audio) {
  std::string out = "{\"running\":true,\"deviceId\":";
  json::append_json_string(out, device_id);
  out += ",\"mixSystemAudio\":";
  out += mix_system_audio ? "true" : "false";
  out += '}';
  return out;
}

std::string capture_stopped_json() { return "{\"running\":false}"; }

// The payload is a bare JSON string, not an object like the other capture payloads.
std::string capture_error_json(std::string_view text) {
  std::string out;
  json::append_json_string(out, text);
  return out;
}

}  // namespace rozeviz
