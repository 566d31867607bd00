// A hot-key layer in memory: what is registered, and combinations "another program" holds.
#pragma once

#include <algorithm>
#include <vector>

#include "platform/hotkeys.h"
#include "shortcuts/accelerator.h"

namespace rozeviz::testing {

class FakeHotkeys final : public platform::GlobalHotkeys {
 public:
  void set_handler(Handler handler) override { handler_ = std::move(handler); }
  // A key found in either list gets the same error, so registering one key twice fails even when
  // no other program holds it.
  std::expected<void, std::string> register_hotkey(const HotKey& key) override {
    if (std::ranges::find(taken, key) != taken.end() || std::ranges::find(registered, key) != registered.end())
      return std::unexpected(std::string("taken"));
    registered.push_back(key);
    return {};
  }
  void unregister_all() override { registered.clear(); }

  // Does nothing for a key that is not registered or while no handler is set; the handler's second
  // argument is true on each press.
  void press(const HotKey& key) {
    if (handler_ && std::ranges::find(registered, key) != registered.end()) handler_(key, true);
  }

  std::vector<HotKey> registered;
  std::vector<HotKey> taken;  // held by other programs

 private:
  Handler handler_;
};

// The text must parse, as the result is dereferenced unchecked.
inline HotKey hk(std::string_view text) { return *parse_accelerator(text); }

}  // namespace rozeviz::testing
