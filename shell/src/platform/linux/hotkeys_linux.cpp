#include "platform/hotkeys.h"

namespace rozeviz::platform {
namespace {

// X11 grabs are made per binding; with no bindings yet there is nothing to grab.
class X11Hotkeys final : public GlobalHotkeys {
 public:
  void set_handler(Handler handler) override { handler_ = std::move(handler); }

 private:
  Handler handler_;
};

}  // namespace

std::unique_ptr<GlobalHotkeys> make_global_hotkeys() { return std::make_unique<X11Hotkeys>(); }

}  // namespace rozeviz::platform
