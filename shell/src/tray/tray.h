// The notification-area icon and its menu.
#pragma once

#include <expected>
#include <string>

namespace rozeviz {

class ShellApp;

std::expected<void, std::string> setup_tray(ShellApp& app);
bool tray_exists(const ShellApp& app);

}  // namespace rozeviz
