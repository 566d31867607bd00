// System-wide hot keys. Registered at start-up with no bindings and one handler; the
// shortcut logic binds and unbinds them. On Linux: passive key grabs on the X root window.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace rozeviz {

// One key combination, as the shortcuts name it and the platform grabs it.
enum Modifier : std::uint8_t { kModCtrl = 1, kModAlt = 2, kModShift = 4, kModSuper = 8 };

struct HotKey {
  std::uint8_t modifiers = 0;  // Modifier bits
  std::string code;            // canonical spelling, e.g. "KeyR", "ArrowUp", "F5"

  friend bool operator==(const HotKey&, const HotKey&) = default;
};

}  // namespace rozeviz

namespace rozeviz::platform {

class GlobalHotkeys {
 public:
  // Called on the main thread for every press and release of a registered hot key.
  using Handler = std::function<void(const HotKey& key, bool pressed)>;
  virtual ~GlobalHotkeys() = default;
  virtual void set_handler(Handler handler) = 0;
  // Fails when the combination is taken, by another program or already by this one.
  virtual std::expected<void, std::string> register_hotkey(const HotKey& key) = 0;
  virtual void unregister_all() = 0;
};

// A layer that registers nothing (no X display): every registration fails with the reason.
std::unique_ptr<GlobalHotkeys> make_global_hotkeys();

}  // namespace rozeviz::platform
