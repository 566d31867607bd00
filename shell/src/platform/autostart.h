// Start with the desktop session. On Linux an XDG autostart entry; it passes the
// launch arguments given at registration ("--minimized").
#pragma once

#include <expected>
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

std::unique_ptr<Autostart> make_autostart(std::string app_name, std::vector<std::string> launch_args);

}  // namespace rozeviz::platform
