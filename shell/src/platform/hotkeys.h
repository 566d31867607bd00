// System-wide hot keys. Registered at start-up with no bindings and one handler; the
// shortcut settings bind them later.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace rozeviz::platform {

class GlobalHotkeys {
 public:
  using Handler = std::function<void(const std::string& accelerator)>;
  virtual ~GlobalHotkeys() = default;
  virtual void set_handler(Handler handler) = 0;
};

std::unique_ptr<GlobalHotkeys> make_global_hotkeys();

}  // namespace rozeviz::platform
