#pragma once

#include <cstdint>
#include <mutex>

namespace rozeviz {

// The widget's remembered position, logical pixels.
struct WidgetPos {
  std::mutex mu;
  std::int32_t x = 100;
  std::int32_t y = 100;
  bool placed = false;
};

}  // namespace rozeviz
