// What the four shortcut actions do in the running program. Shared by the global
// shortcuts, the tray and a second launch's "--action".
#pragma once

#include <expected>
#include <string>

#include "shortcuts/accelerator.h"
#include "core/shortcut_action.h"

namespace rozeviz {

class ShellApp;

// Main thread only: it touches windows.
void run_action(ShellApp& app, ShortcutAction action);
// From any thread; a failure to post is ignored.
void run_action_on_main_thread(ShellApp& app, ShortcutAction action);
// The hot-key layer's handler: a press becomes its action; releases and presses that
// arrive while a shortcut command holds the state are dropped.
void on_global_shortcut(ShellApp& app, const HotKey& key, bool pressed);

// Shows or hides the floating widget. Until the widget window is built it brings up the
// main window instead, so the widget's callers already have a visible place to land.
std::expected<void, std::string> toggle_widget(ShellApp& app);
bool is_widget_window_visible(ShellApp& app);
// "Widget toggle failed: " and the message on standard error.
void report_widget_toggle_failure(const std::string& message);

}  // namespace rozeviz
