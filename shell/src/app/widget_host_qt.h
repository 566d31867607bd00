// The widget rules over the application's real windows and screens.
#pragma once

#include "widget/widget_window.h"

namespace rozeviz {

class ShellApp;

// Puts the abstract widget host on top of one ShellApp, so code written against WidgetWindowHost
// never has to name the application class.
class QtWidgetHost final : public WidgetWindowHost {
 public:
  explicit QtWidgetHost(ShellApp& app) : app_(app) {}

  bool has_window(std::string_view label) const override;
  std::expected<bool, std::string> widget_visible() override;
  VoidResult show_widget() override;
  VoidResult hide_widget() override;
  VoidResult focus_widget() override;
  VoidResult move_window(std::string_view label, std::int32_t x, std::int32_t y) override;
  VoidResult resize_window(std::string_view label, std::int32_t w, std::int32_t h) override;
  std::array<std::optional<MonitorReading>, 3> widget_monitors() override;
  void emit_to_widget(std::string_view event, std::string payload) override;
  void show_main_window() override;

 private:
  // A reference, not owned: the ShellApp must outlive this host. The forward declaration suffices
  // because nothing here looks inside it.
  ShellApp& app_;
};

}  // namespace rozeviz
