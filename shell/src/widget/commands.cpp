/*
 * Makes the widget's window functions callable as named commands. A handler reads its arguments
 * from the call, runs one function on the host's windows, and answers with text or an error. The
 * table ties names to handlers, and widget_commands binds it to a host.
 */
#include "widget/commands.h"

namespace rozeviz {
namespace {

using Host = WidgetCommandHost;

CommandResult answer_void(VoidResult r) {
  if (!r) return std::unexpected(r.error());
  return kNullAnswer;
}

CommandResult toggle_widget_cmd(const Host& h, CommandCall&) { return answer_void(toggle_widget(h.windows, h.pos)); }

CommandResult continue_in_app_cmd(const Host& h, CommandCall&) { return answer_void(continue_in_app(h.windows)); }

// Both numbers are read before anything moves, so a bad argument leaves the widget where it is.
CommandResult move_widget_cmd(const Host& h, CommandCall& c) {
  auto x = c.args.i32("x");
  if (!x) return std::unexpected(x.error());
  auto y = c.args.i32("y");
  if (!y) return std::unexpected(y.error());
  return answer_void(move_widget(h.windows, h.pos, *x, *y));
}

CommandResult set_widget_bounds_cmd(const Host& h, CommandCall& c) {
  std::array<std::int32_t, 4> v{};
  // The order matters: v is filled by position and passed on as x, y, w, h.
  constexpr std::array<std::string_view, 4> keys{"x", "y", "w", "h"};
  for (std::size_t i = 0; i < keys.size(); ++i) {
    auto n = c.args.i32(keys[i]);
    if (!n) return std::unexpected(n.error());
    v[i] = *n;
  }
  return answer_void(set_widget_bounds(h.windows, h.pos, v[0], v[1], v[2], v[3]));
}

CommandResult is_widget_visible_cmd(const Host& h, CommandCall&) {
  return is_widget_visible(h.windows) ? "true" : "false";
}

CommandResult get_widget_position_cmd(const Host& h, CommandCall&) { return get_widget_position(h.windows, h.pos); }

constexpr std::array<HostCommand<Host>, 6> kCommands = {{
    {"toggle_widget", false, toggle_widget_cmd},
    {"continue_in_app", false, continue_in_app_cmd},
    {"move_widget", false, move_widget_cmd},
    {"set_widget_bounds", false, set_widget_bounds_cmd},
    {"is_widget_visible", false, is_widget_visible_cmd},
    {"get_widget_position", false, get_widget_position_cmd},
}};

}  // namespace

// The host is taken by value and moved into the binding.
CommandList widget_commands(WidgetCommandHost host) { return bind_commands(kCommands, std::move(host)); }

}  // namespace rozeviz
