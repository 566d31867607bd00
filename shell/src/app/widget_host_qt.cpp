/*
 * Carries out the widget rules' requests on the app's Qt windows. Window operations look their
 * window up by label on every call and keep no pointer, so a missing window comes back as an error
 * text. They touch widgets directly, with no hop between threads, and so belong on the UI thread.
 */
#include "app/widget_host_qt.h"

#include <QGuiApplication>
#include <QScreen>

#include <cstdio>

#include "app/shell_app.h"
#include "app/shell_window.h"
#include "app/startup.h"

namespace rozeviz {
namespace {

// Passes the length because a string_view need not end in a NUL.
QString qstr(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Qt gives the geometry in device-independent pixels; multiplying by the ratio gives physical
// ones: 1280x720 at 1.5 reads as 1920x1080 with scale 1.5.
std::optional<MonitorReading> reading(const QScreen* screen) {
  if (!screen) return std::nullopt;
  const double scale = screen->devicePixelRatio();
  const QSize size = screen->geometry().size();
  return MonitorReading{size.width() * scale, size.height() * scale, scale};
}

}  // namespace

bool QtWidgetHost::has_window(std::string_view label) const { return app_.window(qstr(label)) != nullptr; }

std::expected<bool, std::string> QtWidgetHost::widget_visible() {
  ShellWindow* w = app_.window(kWidgetLabel);
  if (!w) return std::unexpected("Widget window not found");
  // Qt also counts a minimised or covered window as visible.
  return w->isVisible();
}

VoidResult QtWidgetHost::show_widget() {
  ShellWindow* w = app_.window(kWidgetLabel);
  if (!w) return std::unexpected("Widget window not found");
  w->show();
  return {};
}

VoidResult QtWidgetHost::hide_widget() {
  ShellWindow* w = app_.window(kWidgetLabel);
  if (!w) return std::unexpected("Widget window not found");
  w->hide();
  return {};
}

VoidResult QtWidgetHost::focus_widget() {
  ShellWindow* w = app_.window(kWidgetLabel);
  if (!w) return std::unexpected("Widget window not found");
  w->raise();
  w->activateWindow();
  return {};
}

VoidResult QtWidgetHost::move_window(std::string_view label, std::int32_t x, std::int32_t y) {
  ShellWindow* w = app_.window(qstr(label));
  if (!w) return std::unexpected("Window '" + std::string(label) + "' not found");
  // Negative coordinates are let through, unlike negative sizes: a screen left of or above the
  // primary one has them.
  w->move(x, y);
  return {};
}

// Equal minimum and maximum sizes mark a fixed window. A plain resize would be clamped there: one
// fixed at 300x80 would stay so when asked for 300x200.
VoidResult QtWidgetHost::resize_window(std::string_view label, std::int32_t w, std::int32_t h) {
  ShellWindow* win = app_.window(qstr(label));
  if (!win) return std::unexpected("Window '" + std::string(label) + "' not found");
  if (w < 0 || h < 0) return std::unexpected("Failed to resize the window: the size must not be negative");
  // Windows that are not resizable have a fixed size; the page's own request changes it.
  if (win->minimumSize() == win->maximumSize())
    win->setFixedSize(w, h);
  else
    win->resize(w, h);
  return {};
}

// In order: the widget's screen, the primary one, the first listed. With a single monitor they can
// all be the same; a slot without a screen is empty.
std::array<std::optional<MonitorReading>, 3> QtWidgetHost::widget_monitors() {
  ShellWindow* w = app_.window(kWidgetLabel);
  const auto screens = QGuiApplication::screens();
  return {reading(w ? w->screen() : nullptr), reading(QGuiApplication::primaryScreen()),
          reading(screens.isEmpty() ? nullptr : screens.front())};
}

void QtWidgetHost::emit_to_widget(std::string_view event, std::string payload) {
  app_.emit_to(kWidgetLabel, qstr(event), QString::fromStdString(payload));
}

// The qualifier picks the free function; the bare name would find this member.
void QtWidgetHost::show_main_window() { rozeviz::show_main_window(app_); }

}  // namespace rozeviz
