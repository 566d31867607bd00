// The floating widget's native side: showing and hiding it, its first placement at the
// right edge of its monitor, moves and resizes asked by its page, and the geometry the
// page is told. Positions and sizes are logical pixels. The window system is reached
// only through WidgetWindowHost, so the rules run against a fake in the tests.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "widget/widget_pos.h"

namespace rozeviz {

inline constexpr char kWidgetLabel[] = "widget";
inline constexpr std::int32_t kWidgetSize = 240;
inline constexpr std::int32_t kWidgetRightGap = 8;
inline constexpr std::int32_t kFallbackScreenW = 1920;
inline constexpr std::int32_t kFallbackScreenH = 1080;

// One monitor as the system reports it: physical pixels and its scale factor.
struct MonitorReading {
  double width = 0;
  double height = 0;
  double scale = 0;
};

struct LogicalSize {
  std::int32_t w = 0;
  std::int32_t h = 0;
  bool operator==(const LogicalSize&) const = default;
};

using VoidResult = std::expected<void, std::string>;

class WidgetWindowHost {
 public:
  virtual ~WidgetWindowHost() = default;
  virtual bool has_window(std::string_view label) const = 0;
  // The widget window; called only when it exists.
  virtual std::expected<bool, std::string> widget_visible() = 0;
  virtual VoidResult show_widget() = 0;
  virtual VoidResult hide_widget() = 0;
  virtual VoidResult focus_widget() = 0;
  // Any window by label; called only when it exists.
  virtual VoidResult move_window(std::string_view label, std::int32_t x, std::int32_t y) = 0;
  virtual VoidResult resize_window(std::string_view label, std::int32_t w, std::int32_t h) = 0;
  // In order: the monitor the widget is on, the primary one, the first of the list;
  // none where there is no such monitor or it cannot be read.
  virtual std::array<std::optional<MonitorReading>, 3> widget_monitors() = 0;
  virtual void emit_to_widget(std::string_view event, std::string payload) = 0;
  // Failures are ignored by the callers.
  virtual void show_main_window() = 0;
};

// Physical size over scale, rounded half away from zero, clamped to 32 bits (NaN is 0);
// the first usable candidate wins, 1920 by 1080 when none is.
LogicalSize widget_monitor_size(const std::array<std::optional<MonitorReading>, 3>& candidates);

// First placement: 8 px from the right edge, vertically centred, never negative.
struct WidgetPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const WidgetPoint&) const = default;
};
WidgetPoint first_widget_placement(LogicalSize screen);

// {"x","y","screen_w","screen_h","uses_layer_shell"} in that order.
std::string widget_geometry_json(std::int32_t x, std::int32_t y, LogicalSize screen);

VoidResult set_window_position(WidgetWindowHost& host, std::string_view label, std::int32_t x, std::int32_t y);
VoidResult set_window_size(WidgetWindowHost& host, std::string_view label, std::int32_t w, std::int32_t h);
VoidResult set_window_bounds(WidgetWindowHost& host, std::string_view label, std::int32_t x, std::int32_t y,
                             std::int32_t w, std::int32_t h);

VoidResult toggle_widget(WidgetWindowHost& host, WidgetPos& pos);
VoidResult continue_in_app(WidgetWindowHost& host);
VoidResult move_widget(WidgetWindowHost& host, WidgetPos& pos, std::int32_t x, std::int32_t y);
VoidResult set_widget_bounds(WidgetWindowHost& host, WidgetPos& pos, std::int32_t x, std::int32_t y, std::int32_t w,
                             std::int32_t h);
bool is_widget_visible(WidgetWindowHost& host);
std::expected<std::string, std::string> get_widget_position(WidgetWindowHost& host, WidgetPos& pos);

}  // namespace rozeviz
