#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "platform/graphics.h"

namespace rozeviz::platform {

bool is_software_gl_renderer(std::string_view renderer) noexcept {
  std::string lower(renderer);
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Mesa's rasterisers (llvmpipe, softpipe, the classic swrast), Google's SwiftShader and
  // Windows' GDI fallback; none of them has a GPU behind it.
  static constexpr std::array<std::string_view, 6> kSoftware = {
      "llvmpipe", "softpipe", "software rasterizer", "swrast", "swiftshader", "gdi generic"};
  return std::ranges::any_of(kSoftware, [&](std::string_view s) { return lower.find(s) != std::string::npos; });
}

}  // namespace rozeviz::platform
