// Where the call popup goes: the bottom-right corner of a monitor's work area.
#pragma once

#include <cstdint>
#include <optional>

namespace rozeviz {

struct WorkArea {
  double left = 0, top = 0, width = 0, height = 0;  // in the units the window is placed in
  double scale = 1;
};

struct PopupRect {
  std::int32_t x = 0, y = 0, w = 0, h = 0;
  bool operator==(const PopupRect&) const = default;
};

inline constexpr int kCallPopupWidth = 340;
inline constexpr int kCallPopupHeight = 120;
inline constexpr int kCallPopupMargin = 12;

// 340 x 120 scaled, 12 scaled in from the right and bottom edges, never left of or above
// the work area's origin. None without a monitor: the window then shows where it is.
std::optional<PopupRect> call_popup_rect(const std::optional<WorkArea>& area);

// Rounds halves away from zero and saturates at the 32-bit limits; not a number is 0.
std::int32_t round_to_i32(double v) noexcept;

}  // namespace rozeviz
