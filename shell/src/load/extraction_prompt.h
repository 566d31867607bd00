// The instruction text the local model receives before the transcript.
#pragma once

#include <string_view>

namespace rozeviz {

// 83 lines, 4,351 bytes of UTF-8, ending with "Transcript:" and a line feed.
extern const std::string_view LOAD_EXTRACTION_PROMPT;

}  // namespace rozeviz
