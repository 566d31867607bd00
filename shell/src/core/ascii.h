#pragma once

#include <string_view>

namespace rozeviz {

// ASCII digits only and at least one: what version parts and address parts allow, where
// std::isdigit would follow the locale.
inline bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace rozeviz
