/*
 * Runs the widget window commands against an in-memory host, so placement, visibility and failure
 * handling can be checked without a real desktop. Each test pairs a FakeWidgetHost with a
 * WidgetPos: the host holds what the windows look like, while the WidgetPos carries the remembered
 * position and the placed flag from one command to the next. Tests steer the host through its
 * public fields, call a command, then compare the window bounds, the visibility flag and the
 * recorded events.
 */
#include "widget/widget_window.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace rozeviz {
namespace {

struct Bounds {
  std::int32_t x = 0, y = 0, w = 240, h = 240;
  bool operator==(const Bounds&) const = default;
};

// A window system in memory: windows by label, one visibility flag, monitor readings.
class FakeWidgetHost final : public WidgetWindowHost {
 public:
  // The transparent comparator lets find() take the string_view labels directly, without building
  // a string.
  std::map<std::string, Bounds, std::less<>> windows{{"main", {}}, {"widget", {}}};
  bool visible = false;
  // All three are empty by default, so a test that sets none gets the 1920 by 1080 fallback.
  std::array<std::optional<MonitorReading>, 3> monitors{};
  // While one of these is set, the matching call returns its text and changes nothing.
  std::optional<std::string> fail_move, fail_resize, fail_show;
  std::vector<std::pair<std::string, std::string>> events;
  int main_shown = 0;

  bool has_window(std::string_view label) const override { return windows.find(label) != windows.end(); }
  std::expected<bool, std::string> widget_visible() override { return visible; }
  VoidResult show_widget() override {
    if (fail_show) return std::unexpected(*fail_show);
    visible = true;
    return {};
  }
  VoidResult hide_widget() override {
    visible = false;
    return {};
  }
  // Fails on every call, so each toggle that succeeds in these tests also shows that a focus error
  // is not passed on.
  VoidResult focus_widget() override { return std::unexpected("no focus here"); }
  VoidResult move_window(std::string_view label, std::int32_t x, std::int32_t y) override {
    if (fail_move) return std::unexpected(*fail_move);
    // The label must exist, since the result of find() is dereferenced unchecked; commands have to
    // ask has_window first.
    auto& b = windows.find(label)->second;
    b.x = x;
    b.y = y;
    return {};
  }
  VoidResult resize_window(std::string_view label, std::int32_t w, std::int32_t h) override {
    if (fail_resize) return std::unexpected(*fail_resize);
    auto& b = windows.find(label)->second;
    b.w = w;
    b.h = h;
    return {};
  }
  std::array<std::optional<MonitorReading>, 3> widget_monitors() override { return monitors; }
  void emit_to_widget(std::string_view event, std::string payload) override {
    events.emplace_back(std::string(event), std::move(payload));
  }
  void show_main_window() override { ++main_shown; }

  Bounds widget() const { return windows.find("widget")->second; }
};

std::optional<MonitorReading> monitor(double w, double h, double scale) { return MonitorReading{w, h, scale}; }

TEST(WidgetMonitorSize, UsesTheFirstUsableCandidateInLogicalPixels) {
  struct Case {
    const char* name;
    std::array<std::optional<MonitorReading>, 3> candidates;
    LogicalSize want;
  };
  // Sizes are divided by the scale and then rounded: 2560 / 1.5 = 1706.67 gives 1707, and 5 / 2 =
  // 2.5 gives 3 where rounding to even would give 2. A zero width or scale moves on to the next
  // candidate, but a negative height is kept and clamped to the 32-bit range.
  const Case cases[] = {
      {"current monitor", {monitor(1920, 1080, 1.0), monitor(800, 600, 1.0), std::nullopt}, {1920, 1080}},
      {"scale 1.5 rounds", {monitor(2560, 1440, 1.5), std::nullopt, std::nullopt}, {1707, 960}},
      {"half rounds away from zero", {monitor(3, 5, 2.0), std::nullopt, std::nullopt}, {2, 3}},
      {"zero scale skipped", {monitor(2560, 1440, 0), monitor(1280, 800, 1), std::nullopt}, {1280, 800}},
      {"zero width skipped", {monitor(0, 1440, 1), std::nullopt, monitor(1024, 768, 1)}, {1024, 768}},
      {"unreadable skipped", {std::nullopt, monitor(1366, 768, 1), std::nullopt}, {1366, 768}},
      {"huge clamps", {monitor(1e12, -1e12, 1), std::nullopt, std::nullopt}, {2147483647, -2147483647 - 1}},
      {"no monitor at all", {std::nullopt, std::nullopt, std::nullopt}, {1920, 1080}},
  };
  for (const auto& c : cases) EXPECT_EQ(widget_monitor_size(c.candidates), c.want) << c.name;
}

TEST(ToggleWidget, FirstShowPlacesAtTheRightEdgeOfItsMonitor) {
  struct Case {
    std::optional<MonitorReading> monitor;
    Bounds want;
  };
  // The widget sits 8 pixels from the right edge and is centred vertically: 1920 - 240 - 8 = 1672
  // and (1080 - 240) / 2 = 420. The scaled monitor counts as 1707 by 960, giving 1459 and 360. On
  // the 200 by 200 screen both results are negative and become 0.
  const Case cases[] = {
      {monitor(1920, 1080, 1.0), {1672, 420, 240, 240}},
      {monitor(2560, 1440, 1.5), {1459, 360, 240, 240}},
      {monitor(200, 200, 1.0), {0, 0, 240, 240}},
      {std::nullopt, {1672, 420, 240, 240}},  // no monitor information: a 1920 by 1080 screen
  };
  for (const auto& c : cases) {
    FakeWidgetHost host;
    // Starts with an odd size and position, so the expected 240 by 240 can only come from the
    // toggle itself.
    host.windows["widget"] = {5, 5, 10, 10};
    host.monitors[0] = c.monitor;
    WidgetPos pos;
    ASSERT_TRUE(toggle_widget(host, pos).has_value());  // the focus failure is ignored
    EXPECT_EQ(host.widget(), c.want);
    EXPECT_TRUE(host.visible);
    EXPECT_TRUE(pos.placed);
    // Visibility is announced before geometry. The assertion stops the test here if an event is
    // absent, before the indexing below.
    ASSERT_EQ(host.events.size(), 2u);
    EXPECT_EQ(host.events[0], (std::pair<std::string, std::string>{"widget:visibility", "true"}));
    EXPECT_EQ(host.events[1].first, "widget:geometry");
    EXPECT_EQ(host.events[1].second, widget_geometry_json(c.want.x, c.want.y, widget_monitor_size(host.monitors)));
  }
  // Spells the JSON out once, because the other checks build their expected text with the same
  // function.
  EXPECT_EQ(widget_geometry_json(1672, 420, {1920, 1080}),
            R"({"x":1672,"y":420,"screen_w":1920,"screen_h":1080,"uses_layer_shell":false})");
}

TEST(ToggleWidget, HidesThenShowsWhereItWasWithoutPlacingAgain) {
  FakeWidgetHost host;
  host.monitors[0] = monitor(1920, 1080, 1.0);
  WidgetPos pos;
  ASSERT_TRUE(toggle_widget(host, pos));
  // Moves the widget off its default place, so a second placement would show up as 1672, 420
  // instead of 300, 200.
  ASSERT_TRUE(move_widget(host, pos, 300, 200));
  ASSERT_TRUE(toggle_widget(host, pos));
  EXPECT_FALSE(host.visible);
  EXPECT_EQ(host.events.back(), (std::pair<std::string, std::string>{"widget:visibility", "false"}));
  // Drops the earlier events so that back() below can only come from the last toggle.
  host.events.clear();
  ASSERT_TRUE(toggle_widget(host, pos));
  EXPECT_TRUE(host.visible);
  EXPECT_EQ(host.widget(), (Bounds{300, 200, 240, 240}));
  EXPECT_EQ(host.events.back().second, widget_geometry_json(300, 200, {1920, 1080}));
}

TEST(ToggleWidget, FailedPlacementStaysHiddenAndUnplacedSoTheNextToggleTriesAgain) {
  FakeWidgetHost host;
  host.fail_move = "move refused";
  WidgetPos pos;
  // The move is refused before the window is shown, so no event goes out and placed stays false;
  // that flag is what makes the later toggle place the widget again.
  EXPECT_EQ(toggle_widget(host, pos).error(), "move refused");
  EXPECT_FALSE(host.visible);
  EXPECT_FALSE(pos.placed);
  EXPECT_TRUE(host.events.empty());
  host.fail_move.reset();
  ASSERT_TRUE(toggle_widget(host, pos));
  EXPECT_EQ(host.widget(), (Bounds{1672, 420, 240, 240}));
}

TEST(ToggleWidget, WithoutTheWindowFails) {
  FakeWidgetHost host;
  host.windows.erase("widget");
  WidgetPos pos;
  // The wording depends on the command: toggling and reading the position name the widget, while
  // moving and resizing quote the window label.
  EXPECT_EQ(toggle_widget(host, pos).error(), "Widget window not found");
  EXPECT_EQ(get_widget_position(host, pos).error(), "Widget window not found");
  EXPECT_EQ(move_widget(host, pos, 1, 2).error(), "Window 'widget' not found");
  EXPECT_EQ(set_widget_bounds(host, pos, 1, 2, 3, 4).error(), "Window 'widget' not found");
  EXPECT_FALSE(is_widget_visible(host));
  // continue_in_app still opens the main window.
  EXPECT_TRUE(continue_in_app(host));
  EXPECT_EQ(host.main_shown, 1);
}

TEST(WidgetCommands, MovesAndBoundsUpdateThePositionButNotThePlacement) {
  FakeWidgetHost host;
  host.monitors[0] = monitor(1920, 1080, 1.0);
  WidgetPos pos;
  ASSERT_TRUE(move_widget(host, pos, 50, 60));
  EXPECT_FALSE(pos.placed);  // a move before the first show does not stop the first placement
  // The reported position comes from pos, which the move updated, and the screen size from the
  // host's monitors.
  EXPECT_EQ(get_widget_position(host, pos).value(), widget_geometry_json(50, 60, {1920, 1080}));

  ASSERT_TRUE(set_widget_bounds(host, pos, 20, 0, 400, 680));
  EXPECT_EQ(host.widget(), (Bounds{20, 0, 400, 680}));
  EXPECT_EQ(get_widget_position(host, pos).value(), widget_geometry_json(20, 0, {1920, 1080}));

  // The size changes before the move fails: the failure is answered, the position kept.
  host.fail_move = "move refused";
  EXPECT_EQ(set_widget_bounds(host, pos, 100, 100, 240, 240).error(), "move refused");
  // The new size has been applied but x and y are still 20 and 0, so a failed call can leave the
  // window half changed.
  EXPECT_EQ(host.widget(), (Bounds{20, 0, 240, 240}));
  EXPECT_EQ(move_widget(host, pos, 7, 7).error(), "move refused");
  EXPECT_EQ(get_widget_position(host, pos).value(), widget_geometry_json(20, 0, {1920, 1080}));
}

TEST(WidgetCommands, ContinueInAppOpensTheMainWindowAndHidesTheWidget) {
  FakeWidgetHost host;
  WidgetPos pos;
  ASSERT_TRUE(toggle_widget(host, pos));
  EXPECT_TRUE(is_widget_visible(host));
  host.events.clear();
  ASSERT_TRUE(continue_in_app(host));
  EXPECT_FALSE(is_widget_visible(host));
  EXPECT_EQ(host.main_shown, 1);
  // Comparing the whole list also proves that hiding sends no geometry event.
  EXPECT_EQ(host.events, (std::vector<std::pair<std::string, std::string>>{{"widget:visibility", "false"}}));
  // Already hidden: the main window still opens.
  ASSERT_TRUE(continue_in_app(host));
  EXPECT_EQ(host.main_shown, 2);
}

}  // namespace
}  // namespace rozeviz
