/*
 * Turns a shortcut action into work on the windows and the capture. A hot-key press is matched in
 * on_global_shortcut, queued by run_action_on_main_thread and carried out by the switch in
 * run_action on the main thread. Whether the widget shows is read from its window at each call,
 * not remembered. Toggle failures end on standard error, as no caller waits for an answer.
 */
#include "app/actions.h"

#include <QMetaObject>

#include <cstdio>

#include "audio_capture/capture_control.h"
#include "core/events.h"
#include "core/json/json_value.h"
#include "app/shell_app.h"
#include "app/shell_window.h"
#include "app/startup.h"
#include "selection/selection.h"
#include "shortcuts/shortcuts.h"

namespace rozeviz {
namespace {

QString json_string(std::string_view s) {
  std::string out;
  json::append_json_string(out, s);
  return QString::fromStdString(out);
}

// Brings up the widget when it is hidden, then tells every page.
void emit_selection_result(ShellApp& app, const SelectionResult& result) {
  // Toggled only while hidden, since a toggle would hide a visible widget. A failure is reported
  // and the event still goes out.
  if (!is_widget_window_visible(app)) {
    if (auto shown = toggle_widget(app); !shown) report_widget_toggle_failure(shown.error());
  }
  std::string payload;
  // Both events carry result.text as one JSON string; only the event name tells success from
  // failure.
  json::append_json_string(payload, result.text);
  app.emit_all(QString::fromLatin1(result.ok ? events::kSelectionCaptured : events::kSelectionFailed),
               QString::fromStdString(payload));
}

void toggle_recording(ShellApp& app) {
  // A running capture is stopped whichever window is in front, and no toggle event is sent. The
  // choice of window below matters only for a start.
  if (is_capture_running(app.states().capture)) {
    (void)stop_capture(app.states().capture, app.capture_services().emitter);
    return;
  }
  std::string target;
  // Being visible is not enough: a main window behind other programs' windows is passed over for
  // the widget.
  if (ShellWindow* main = app.window(QStringLiteral("main")); main && main->isVisible() && main->isActiveWindow()) {
    target = "main";
  } else if (is_widget_window_visible(app)) {
    target = "widget";
  } else {
    if (auto shown = toggle_widget(app); !shown) {
      // Returns before the event, so no page is asked to record when the widget could not be
      // brought up.
      report_widget_toggle_failure(shown.error());
      return;
    }
    target = "widget";
  }
  app.emit_all(QString::fromLatin1(events::kShortcutToggleRecording), json_string(target));
}

}  // namespace

void report_widget_toggle_failure(const std::string& message) {
  std::fputs(("Widget toggle failed: " + message + "\n").c_str(), stderr);
  std::fflush(stderr);
}

bool is_widget_window_visible(ShellApp& app) {
  ShellWindow* w = app.window(QStringLiteral("widget"));
  return w && w->isVisible();
}

std::expected<void, std::string> toggle_widget(ShellApp& app) {
  return toggle_widget(app.widget_windows(), app.states().widget_pos);
}

void run_action(ShellApp& app, ShortcutAction action) {
  switch (action) {
    case ShortcutAction::ToggleRecording:
      toggle_recording(app);
      break;
    case ShortcutAction::ToggleWidget:
      if (auto r = toggle_widget(app); !r) report_widget_toggle_failure(r.error());
      break;
    case ShortcutAction::ShowMain:
      show_main_window(app);
      break;
    case ShortcutAction::ReadSelection:
      start_selection_read(app, [&app](const SelectionResult& result) { emit_selection_result(app, result); });
      break;
  }
}

void run_action_on_main_thread(ShellApp& app, ShortcutAction action) {
  // The app is also the context object, so Qt drops the queued call if the app is destroyed first.
  // The action is copied because the caller's frame is gone by then.
  QMetaObject::invokeMethod(&app, [&app, action] { run_action(app, action); }, Qt::QueuedConnection);
}

void on_global_shortcut(ShellApp& app, const HotKey& key, bool pressed) {
  if (!pressed || !app.states().shortcuts) return;
  if (auto action = action_for_hotkey(*app.states().shortcuts, key)) run_action_on_main_thread(app, *action);
}

}  // namespace rozeviz
