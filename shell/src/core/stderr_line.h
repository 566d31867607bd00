// Standard-error lines written whole, so lines from the capture thread and the audio
// thread never interleave mid-line.
#pragma once

#include <functional>
#include <string_view>

namespace rozeviz {

// Receives one line without its line break.
using LineWriter = std::function<void(std::string_view line)>;

// Writes the line and a line break to standard error in one call.
LineWriter stderr_line_writer();

}  // namespace rozeviz
