// The notification-area icon and its menu.
#pragma once

#include <expected>
#include <string>

namespace rozeviz {

class ShellApp;

std::expected<void, std::string> setup_tray(ShellApp& app);
bool tray_exists(const ShellApp& app);
// Main thread. Recomputes the three item texts from the recording flag and the shortcuts.
void refresh_tray_labels(ShellApp& app);
// From any thread: the refresh runs on the main thread.
void refresh_tray_labels_on_main_thread(ShellApp& app);

}  // namespace rozeviz
