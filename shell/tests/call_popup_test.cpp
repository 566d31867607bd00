/*
 * Checks where the call popup is placed within a work area and how coordinates are rounded to 32
 * bits.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/call_popup.h"

namespace rozeviz {
namespace {

TEST(CallPopup, BottomRightOfTheWorkAreaWithAScaledMargin) {
  struct Case {
    const char* name;
    WorkArea area;
    PopupRect expected;
  };
  // At scale 1, x is 1280 - 340 - 12 = 928; at 1.25, width and margin become 425 and 15. An area
  // too small for the popup pins it to the area's top left at full size.
  const Case cases[] = {
      {"scale 1, taskbar at the bottom", {0, 0, 1280, 760, 1}, {928, 628, 340, 120}},
      {"scale 1.5", {0, 0, 2880, 1560, 1.5}, {2880 - 510 - 18, 1560 - 180 - 18, 510, 180}},
      {"second monitor", {1920, 100, 1280, 800, 1}, {1920 + 1280 - 352, 100 + 800 - 132, 340, 120}},
      {"narrower than the popup", {50, 20, 200, 100, 1}, {50, 20, 340, 120}},
      {"scale 1.25", {0, 0, 1000, 1000, 1.25}, {1000 - 425 - 15, 1000 - 150 - 15, 425, 150}},
  };
  for (const auto& c : cases) EXPECT_EQ(call_popup_rect(c.area), c.expected) << c.name;
  EXPECT_FALSE(call_popup_rect(std::nullopt));
}

// Halves round away from zero, NaN gives 0.
TEST(CallPopup, RoundingSaturates) {
  EXPECT_EQ(round_to_i32(2.5), 3);
  EXPECT_EQ(round_to_i32(-2.5), -3);
  EXPECT_EQ(round_to_i32(std::nan("")), 0);
  EXPECT_EQ(round_to_i32(1e12), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(round_to_i32(-1e12), std::numeric_limits<std::int32_t>::min());
}

}  // namespace
}  // namespace rozeviz
