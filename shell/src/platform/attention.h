// Asking the desktop to draw the user's eye to a window (the check-in question) and
// taking that request back once it is answered.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

namespace rozeviz::platform {

// `window` is the native id of a top-level window.
std::expected<void, std::string> set_attention(std::uintptr_t window, bool wanted);

}  // namespace rozeviz::platform
