/*
 * Line and break are joined in one buffer, so a single fwrite carries both.
 */
#include "core/stderr_line.h"

#include <cstdio>
#include <string>

namespace rozeviz {

LineWriter stderr_line_writer() {
  return [](std::string_view line) {
    std::string text(line);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  };
}

}  // namespace rozeviz
