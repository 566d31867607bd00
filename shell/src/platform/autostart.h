// Start with the desktop session. On Linux an XDG autostart entry; it passes the
// launch arguments given at registration ("--minimized").
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace rozeviz::platform {

class Autostart {
 public:
  virtual ~Autostart() = default;
  virtual std::expected<bool, std::string> is_enabled() = 0;
  virtual std::expected<void, std::string> enable() = 0;
  virtual std::expected<void, std::string> disable() = 0;
};

// The program path the entry starts, asked each time the entry is written.
using LaunchPath = std::function<std::string()>;

std::unique_ptr<Autostart> make_autostart(std::string app_name, std::vector<std::string> launch_args,
                                          LaunchPath launch_path);

}  // namespace rozeviz::platform
