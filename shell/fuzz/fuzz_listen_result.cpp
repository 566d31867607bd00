// The speech service's frames: a text frame is read as a result or skipped; a close
// frame's reason becomes a detail sentence. Neither may fail on any bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "audio_capture/listen_protocol.h"
#include "fuzz_check.h"
#include "core/json/json_value.h"

using namespace rozeviz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto r = read_listen_result(text)) {
    // What the reader took goes to the pages as a chunk: always JSON.
    const std::string chunk = transcript_chunk_json(TranscriptChunk{r->transcript, r->is_final, r->confidence, 1});
    FUZZ_CHECK(json::parse(chunk).has_value());
    FUZZ_CHECK(json::parse(transcript_complete_json(r->transcript)).has_value());
  }
  if (size >= 2) {
    const auto code = static_cast<std::uint16_t>(data[0] << 8 | data[1]);
    const auto detail = close_detail_from_frame(code, text.substr(2));
    (void)stream_closed_text(detail);
    FUZZ_CHECK(json::parse(capture_error_json(stream_closed_text(detail))).has_value());
  }
  return 0;
}
