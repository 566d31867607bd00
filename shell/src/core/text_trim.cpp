/*
 * Decodes UTF-8 strictly, one character at a time, forwards or backwards. The header's trim_while
 * uses both decoders, and a zero length from either ends the trimming on that side.
 */
#include "core/text_trim.h"

namespace rozeviz::text {

Decoded decode_at(std::string_view s, std::size_t i) {
  // A position past the end reads as 0x100, which matches no lead or continuation test, so a
  // sequence cut short is rejected.
  auto byte = [&](std::size_t k) -> unsigned {
    return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0x100u;
  };
  auto cont = [&](std::size_t k) { return (byte(k) & 0xC0u) == 0x80u; };
  unsigned b0 = byte(0);
  if (b0 < 0x80) return {b0, 1};
  if (b0 >= 0xC2 && b0 <= 0xDF && cont(1)) return {((b0 & 0x1Fu) << 6) | (byte(1) & 0x3Fu), 2};
  if (b0 >= 0xE0 && b0 <= 0xEF && cont(1) && cont(2)) {
    char32_t cp = ((b0 & 0x0Fu) << 12) | ((byte(1) & 0x3Fu) << 6) | (byte(2) & 0x3Fu);
    if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
    return {cp, 3};
  }
  if (b0 >= 0xF0 && b0 <= 0xF4 && cont(1) && cont(2) && cont(3)) {
    char32_t cp = ((b0 & 0x07u) << 18) | ((byte(1) & 0x3Fu) << 12) | ((byte(2) & 0x3Fu) << 6) |
                  (byte(3) & 0x3Fu);
    if (cp < 0x10000 || cp > 0x10FFFF) return {};
    return {cp, 4};
  }
  return {};
}

Decoded decode_before(std::string_view s, std::size_t end) {
  // Needs end to be at least 1. For "a" followed by a stray 0x80 the walk stops at "a", whose
  // length 1 differs from the span of 2, so nothing is decoded.
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0u) == 0x80u)
    --start;
  Decoded d = decode_at(s, start);
  if (d.len != end - start) return {};
  return d;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

}  // namespace rozeviz::text

namespace rozeviz {

std::string_view trim_white_space(std::string_view s) { return text::trim_while(s, text::is_white_space); }

}  // namespace rozeviz
