/*
 * Turns widget commands into calls on WidgetWindowHost and keeps WidgetPos in step with them. A
 * position is stored only after the host has accepted the move. The first showing works out a
 * place and sets the placed flag; later ones leave the window where it is. The geometry sent to
 * the page pairs the stored position, copied out under its lock, with a fresh reading of the
 * monitors.
 */
#include "widget/widget_window.h"

#include <cmath>
#include <limits>
#include <mutex>

#include "core/events.h"

namespace rozeviz {
namespace {

constexpr char kWidgetNotFound[] = "Widget window not found";

// 2560 physical pixels at scale 1.5 are 1706.67, which gives 1707.
std::int32_t logical_length(double physical, double scale) {
  const double v = std::round(physical / scale);
  // NaN compares false with both limits below, so without this test it would reach the cast, where
  // its conversion is undefined.
  if (std::isnan(v)) return 0;
  constexpr double lo = std::numeric_limits<std::int32_t>::min();
  constexpr double hi = std::numeric_limits<std::int32_t>::max();
  // Clamp before casting, since converting a double outside the 32-bit range is undefined.
  // Infinities end here too.
  if (v <= lo) return std::numeric_limits<std::int32_t>::min();
  if (v >= hi) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(v);
}

// A NaN scale is refused as well, because NaN > 0 is false.
bool usable(const MonitorReading& m) { return m.scale > 0 && m.width != 0 && m.height != 0; }

LogicalSize monitor_size(WidgetWindowHost& host) { return widget_monitor_size(host.widget_monitors()); }

VoidResult not_found(std::string_view label) {
  return std::unexpected("Window '" + std::string(label) + "' not found");
}

}  // namespace

LogicalSize widget_monitor_size(const std::array<std::optional<MonitorReading>, 3>& candidates) {
  for (const auto& c : candidates) {
    if (!c || !usable(*c)) continue;
    return {logical_length(c->width, c->scale), logical_length(c->height, c->scale)};
  }
  return {kFallbackScreenW, kFallbackScreenH};
}

// A 1920 by 1080 screen gives x = 1920 - 240 - 8 = 1672 and y = (1080 - 240) / 2 = 420.
WidgetPoint first_widget_placement(LogicalSize screen) {
  // 64-bit maths: the screen size may be anywhere in the 32-bit range.
  const std::int64_t y = (static_cast<std::int64_t>(screen.h) - kWidgetSize) / 2;
  const std::int64_t x = static_cast<std::int64_t>(screen.w) - kWidgetSize - kWidgetRightGap;
  // A screen 248 wide or less gives x = 0. The tests run on the 64-bit values, so a negative
  // result never reaches the narrowing cast.
  return {screen.w <= kWidgetSize + kWidgetRightGap ? 0 : static_cast<std::int32_t>(x),
          y < 1 ? 0 : static_cast<std::int32_t>(y)};
}

std::string widget_geometry_json(std::int32_t x, std::int32_t y, LogicalSize screen) {
  return "{\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) + ",\"screen_w\":" + std::to_string(screen.w) +
         ",\"screen_h\":" + std::to_string(screen.h) + ",\"uses_layer_shell\":false}";
}

VoidResult set_window_position(WidgetWindowHost& host, std::string_view label, std::int32_t x, std::int32_t y) {
  if (!host.has_window(label)) return not_found(label);
  return host.move_window(label, x, y);
}

VoidResult set_window_size(WidgetWindowHost& host, std::string_view label, std::int32_t w, std::int32_t h) {
  if (!host.has_window(label)) return not_found(label);
  return host.resize_window(label, w, h);
}

// A failed resize stops before the move; a failed move leaves the new size in place.
VoidResult set_window_bounds(WidgetWindowHost& host, std::string_view label, std::int32_t x, std::int32_t y,
                             std::int32_t w, std::int32_t h) {
  if (auto r = set_window_size(host, label, w, h); !r) return r;
  return set_window_position(host, label, x, y);
}

VoidResult toggle_widget(WidgetWindowHost& host, WidgetPos& pos) {
  if (!host.has_window(kWidgetLabel)) return std::unexpected(kWidgetNotFound);
  auto visible = host.widget_visible();
  if (!visible) return std::unexpected(visible.error());
  if (*visible) {
    // The page hears "false" only once the window is really hidden.
    if (auto r = host.hide_widget(); !r) return r;
    host.emit_to_widget(events::kWidgetVisibility, "false");
    return {};
  }
  {
    // The lock spans the check, the host calls and the writes, so two toggles cannot both place
    // the widget. The host must not take pos.mu during these calls. On failure placed stays false
    // and the next showing tries again.
    std::lock_guard lock(pos.mu);
    if (!pos.placed) {
      const WidgetPoint p = first_widget_placement(monitor_size(host));
      if (auto r = set_window_bounds(host, kWidgetLabel, p.x, p.y, kWidgetSize, kWidgetSize); !r) return r;
      pos.x = p.x;
      pos.y = p.y;
      pos.placed = true;
    }
  }
  // Placing comes before showing, so the widget appears where it belongs. A failed focus
  // afterwards does not fail the command.
  if (auto r = host.show_widget(); !r) return r;
  (void)host.focus_widget();
  host.emit_to_widget(events::kWidgetVisibility, "true");
  std::int32_t x = 0, y = 0;
  {
    std::lock_guard lock(pos.mu);
    x = pos.x;
    y = pos.y;
  }
  host.emit_to_widget(events::kWidgetGeometry, widget_geometry_json(x, y, monitor_size(host)));
  return {};
}

// The main window is shown first, so neither a missing widget nor a failed hide prevents it. A
// missing widget counts as success.
VoidResult continue_in_app(WidgetWindowHost& host) {
  host.show_main_window();
  if (!host.has_window(kWidgetLabel)) return {};
  if (auto r = host.hide_widget(); !r) return r;
  host.emit_to_widget(events::kWidgetVisibility, "false");
  return {};
}

VoidResult move_widget(WidgetWindowHost& host, WidgetPos& pos, std::int32_t x, std::int32_t y) {
  if (auto r = set_window_position(host, kWidgetLabel, x, y); !r) return r;
  std::lock_guard lock(pos.mu);
  pos.x = x;
  pos.y = y;
  return {};
}

VoidResult set_widget_bounds(WidgetWindowHost& host, WidgetPos& pos, std::int32_t x, std::int32_t y, std::int32_t w,
                             std::int32_t h) {
  // If the resize works and the move fails, the stored position stays as it was. The size is not
  // remembered.
  if (auto r = set_window_bounds(host, kWidgetLabel, x, y, w, h); !r) return r;
  std::lock_guard lock(pos.mu);
  pos.x = x;
  pos.y = y;
  return {};
}

bool is_widget_visible(WidgetWindowHost& host) {
  if (!host.has_window(kWidgetLabel)) return false;
  auto v = host.widget_visible();
  // A failed query counts as not visible.
  return v && *v;
}

std::expected<std::string, std::string> get_widget_position(WidgetWindowHost& host, WidgetPos& pos) {
  if (!host.has_window(kWidgetLabel)) return std::unexpected(kWidgetNotFound);
  std::int32_t x = 0, y = 0;
  {
    std::lock_guard lock(pos.mu);
    x = pos.x;
    y = pos.y;
  }
  return widget_geometry_json(x, y, monitor_size(host));
}

}  // namespace rozeviz
