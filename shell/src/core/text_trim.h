// Trimming UTF-8 text by character: the Unicode white space, or any class of characters
// a caller names. A byte that is not valid UTF-8 stops the trimming, never is read past.
#pragma once

#include <cstddef>
#include <string_view>

namespace rozeviz::text {

// One decoded character; len 0 when the bytes there are not valid UTF-8. Records read
// from JSON are always valid, but a record built in code may not be.
struct Decoded {
  char32_t cp = 0;
  std::size_t len = 0;
};

Decoded decode_at(std::string_view s, std::size_t i);
// The last character of s[0, end), found by walking back over continuation bytes.
Decoded decode_before(std::string_view s, std::size_t end);

// The Unicode White_Space characters.
bool is_white_space(char32_t c);

// Drops the characters `strip` accepts from both ends.
template <class Pred>
std::string_view trim_while(std::string_view s, Pred strip) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    Decoded d = decode_at(s, begin);
    if (d.len == 0 || !strip(d.cp)) break;
    begin += d.len;
  }
  std::size_t end = s.size();
  while (end > begin) {
    Decoded d = decode_before(s, end);
    if (d.len == 0 || !strip(d.cp)) break;
    end -= d.len;
  }
  return s.substr(begin, end - begin);
}

}  // namespace rozeviz::text

namespace rozeviz {

// Unicode white space removed from both ends of UTF-8 text.
std::string_view trim_white_space(std::string_view text);

}  // namespace rozeviz
