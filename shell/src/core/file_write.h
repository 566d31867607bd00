// Replacing a small file whole, so that a full disk or a crash never leaves it empty or cut.
#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace rozeviz {

// Writes the bytes to a new file beside `path`, unbuffered, checks every write, syncs it,
// and only then renames it over `path`. On any failure the old file is left as it was, the
// new one is removed, and the error is the operating system's text (for example "No space
// left on device").
std::expected<void, std::string> replace_file(const std::filesystem::path& path, std::string_view bytes,
                                              mode_t mode = 0644);

}  // namespace rozeviz
