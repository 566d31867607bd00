/*
 * Works out the popup's rectangle in whole pixels: each size and edge is rounded to 32 bits, the
 * sums are made in 64 bits so they cannot overflow, and the results are clamped back.
 */
#include "app/call_popup.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace rozeviz {

std::int32_t round_to_i32(double v) noexcept {
  if (std::isnan(v)) return 0;
  const double r = std::round(v);
  // Tested before the cast, because casting a double beyond the 32-bit range is undefined.
  if (r >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
  if (r <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(r);
}

std::optional<PopupRect> call_popup_rect(const std::optional<WorkArea>& area) {
  if (!area) return std::nullopt;
  const double s = area->scale;
  const std::int64_t w = round_to_i32(kCallPopupWidth * s);
  const std::int64_t h = round_to_i32(kCallPopupHeight * s);
  const std::int64_t m = round_to_i32(kCallPopupMargin * s);
  const std::int64_t left = round_to_i32(area->left), top = round_to_i32(area->top);
  // Left 0, width 1920, scale 1 gives 1920 - 340 - 12 = 1568. A width of 300 gives -52, which max
  // brings back to 0.
  const std::int64_t x = std::max(left, left + round_to_i32(area->width) - w - m);
  const std::int64_t y = std::max(top, top + round_to_i32(area->height) - h - m);
  auto clamp = [](std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
  };
  return PopupRect{clamp(x), clamp(y), clamp(w), clamp(h)};
}

}  // namespace rozeviz
