#include "platform/hotkeys.h"

#include <QMetaObject>
#include <QSocketNotifier>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <array>
#include <mutex>
#include <utility>
#include <vector>

namespace rozeviz::platform {
namespace {

// Looks in the table of named keys first, then works out letters, digits and function keys by
// offset, since their keysyms are consecutive. "KeyR" gives XK_a + 17, which is XK_r. An unknown
// code gives NoSymbol.
KeySym keysym_for_code(std::string_view code) {
  struct Entry {
    std::string_view code;
    KeySym sym;
  };
  static constexpr Entry kTable[] = {
      {"ArrowUp", XK_Up},          {"ArrowDown", XK_Down},         {"ArrowLeft", XK_Left},
      {"ArrowRight", XK_Right},    {"Space", XK_space},            {"Enter", XK_Return},
      {"Tab", XK_Tab},             {"Escape", XK_Escape},          {"Backspace", XK_BackSpace},
      {"Delete", XK_Delete},       {"Insert", XK_Insert},          {"Home", XK_Home},
      {"End", XK_End},             {"PageUp", XK_Prior},           {"PageDown", XK_Next},
      {"Backquote", XK_grave},     {"Minus", XK_minus},            {"Equal", XK_equal},
      {"BracketLeft", XK_bracketleft}, {"BracketRight", XK_bracketright}, {"Backslash", XK_backslash},
      {"Semicolon", XK_semicolon}, {"Quote", XK_apostrophe},       {"Comma", XK_comma},
      {"Period", XK_period},       {"Slash", XK_slash},            {"IntlBackslash", XK_less},
      {"NumpadAdd", XK_KP_Add},    {"NumpadSubtract", XK_KP_Subtract}, {"NumpadMultiply", XK_KP_Multiply},
      {"NumpadDivide", XK_KP_Divide}, {"NumpadDecimal", XK_KP_Decimal}, {"NumpadEnter", XK_KP_Enter},
      {"PrintScreen", XK_Print},   {"Pause", XK_Pause},            {"ScrollLock", XK_Scroll_Lock},
  };
  for (const auto& e : kTable)
    if (e.code == code) return e.sym;
  // The codes come from the accelerator parser, spelled canonically.
  if (code.size() == 4 && code.starts_with("Key")) return XK_a + (code[3] - 'A');
  if (code.size() == 6 && code.starts_with("Digit")) return XK_0 + (code[5] - '0');
  if (code.size() == 7 && code.starts_with("Numpad")) return XK_KP_0 + (code[6] - '0');
  // "F12" reads as 1, then 1 * 10 + 2 = 12, giving XK_F1 + 11. Numbers outside 1 to 24 fall
  // through to NoSymbol.
  if (code.size() >= 2 && code[0] == 'F') {
    int n = 0;
    for (char c : code.substr(1)) n = n * 10 + (c - '0');
    if (n >= 1 && n <= 24) return XK_F1 + (n - 1);
  }
  return NoSymbol;
}

// BadAccess from XGrabKey means another client holds the combination. Xlib reports
// errors through one process-wide handler, set only around our own grab requests.
Display* g_grab_display = nullptr;
bool g_grab_refused = false;
XErrorHandler g_previous_handler = nullptr;

// Errors on the grabbing connection stop here, because Xlib's default handler would end the
// process. Those of other connections, such as Qt's, go on to the handler that was set before.
int on_grab_error(Display* dpy, XErrorEvent* ev) {
  if (dpy == g_grab_display) {
    if (ev->error_code == BadAccess) g_grab_refused = true;
    return 0;
  }
  return g_previous_handler ? g_previous_handler(dpy, ev) : 0;
}

class NoHotkeys final : public GlobalHotkeys {
 public:
  void set_handler(Handler) override {}
  std::expected<void, std::string> register_hotkey(const HotKey&) override {
    return std::unexpected(std::string("no X display for global shortcuts"));
  }
  void unregister_all() override {}
};

// Its own connection to the X server, read on the main thread through a socket notifier;
// the shortcut commands call in from worker threads, so every use of it is locked.
class X11Hotkeys final : public GlobalHotkeys {
 public:
  explicit X11Hotkeys(Display* dpy) : dpy_(dpy), root_(DefaultRootWindow(dpy)) {
    Bool supported = False;
    // Holding a combination down then sends one press, not a stream of them.
    XkbSetDetectableAutoRepeat(dpy_, True, &supported);
    read_modifier_masks();
    notifier_ = new QSocketNotifier(ConnectionNumber(dpy_), QSocketNotifier::Read);
    QObject::connect(notifier_, &QSocketNotifier::activated, notifier_, [this] { drain(); });
  }
  ~X11Hotkeys() override {
    // The notifier goes before the connection, since it watches that connection's descriptor and
    // its queued drain() calls use it.
    delete notifier_;
    XCloseDisplay(dpy_);
  }

  void set_handler(Handler handler) override {
    std::lock_guard lock(mu_);
    handler_ = std::move(handler);
  }

  std::expected<void, std::string> register_hotkey(const HotKey& key) override {
    std::unique_lock lock(mu_);
    for (const auto& g : grabs_)
      if (g.key == key) return std::unexpected(std::string("already registered"));
    const KeySym sym = keysym_for_code(key.code);
    const KeyCode keycode = sym == NoSymbol ? 0 : XKeysymToKeycode(dpy_, sym);
    // Must return before the grab: keycode 0 is AnyKey to X, and grabbing it would take every key.
    if (keycode == 0) return std::unexpected("no key for " + key.code + " on this keyboard");
    const unsigned mods = x_modifiers(key.modifiers);

    g_grab_display = dpy_;
    g_grab_refused = false;
    g_previous_handler = XSetErrorHandler(on_grab_error);
    for (unsigned extra : lock_variants()) XGrabKey(dpy_, keycode, mods | extra, root_, False, GrabModeAsync, GrabModeAsync);
    // Grab errors arrive asynchronously. This round trip makes them reach on_grab_error() before
    // the flag is read and the previous handler is restored.
    XSync(dpy_, False);
    const bool refused = g_grab_refused;
    // One refused variant fails the whole registration, so the variants that were granted are
    // released again.
    if (refused) {
      for (unsigned extra : lock_variants()) XUngrabKey(dpy_, keycode, mods | extra, root_);
      XSync(dpy_, False);
    }
    XSetErrorHandler(g_previous_handler);
    g_grab_display = nullptr;
    lock.unlock();
    schedule_drain();
    if (refused) return std::unexpected(std::string("the combination is grabbed by another client"));
    lock.lock();
    grabs_.push_back({key, keycode, mods, false});
    return {};
  }

  void unregister_all() override {
    {
      std::lock_guard lock(mu_);
      // Ungrabs with the stored keycode and mask, the same values the grab used, rather than
      // working them out again.
      for (const auto& g : grabs_)
        for (unsigned extra : lock_variants()) XUngrabKey(dpy_, g.keycode, g.mods | extra, root_);
      grabs_.clear();
      XSync(dpy_, False);
    }
    schedule_drain();
  }

 private:
  struct Grab {
    HotKey key;
    KeyCode keycode;
    unsigned mods;
    // Whether a press was reported and its release is still due.
    bool down;
  };

  // Caps Lock and Num Lock must not stop a shortcut.
  std::array<unsigned, 4> lock_variants() const {
    // X matches a grab's modifiers exactly, so each combination is grabbed four times. With Num
    // Lock on Mod2 the extra masks are 0, 2, 16 and 18.
    return {0u, LockMask, numlock_mask_, LockMask | numlock_mask_};
  }

  unsigned x_modifiers(std::uint8_t m) const {
    unsigned out = 0;
    if (m & kModCtrl) out |= ControlMask;
    if (m & kModShift) out |= ShiftMask;
    if (m & kModAlt) out |= alt_mask_;
    if (m & kModSuper) out |= super_mask_;
    return out;
  }

  // Finds which of Mod1 to Mod5 carry Alt, Super and Num Lock on this keyboard. A key that is not
  // found, or a map that cannot be read, leaves the member's default mask in place.
  void read_modifier_masks() {
    XModifierKeymap* map = XGetModifierMapping(dpy_);
    if (!map) return;
    for (int row = 3; row < 8; ++row) {  // Mod1..Mod5
      for (int i = 0; i < map->max_keypermod; ++i) {
        // The map is one flat array with max_keypermod slots per modifier; a zero slot is unused.
        const KeyCode kc = map->modifiermap[row * map->max_keypermod + i];
        if (!kc) continue;
        const KeySym sym = XkbKeycodeToKeysym(dpy_, kc, 0, 0);
        // The row number is the modifier's bit: row 3 gives 1 << 3 = 8, which is Mod1Mask.
        const unsigned mask = 1u << row;
        if (sym == XK_Alt_L || sym == XK_Alt_R) alt_mask_ = mask;
        if (sym == XK_Super_L || sym == XK_Super_R) super_mask_ = mask;
        if (sym == XK_Num_Lock) numlock_mask_ = mask;
      }
    }
    XFreeModifiermap(map);
  }

  // Requests such as XSync may read events into Xlib's queue, where the socket notifier
  // no longer sees them.
  void schedule_drain() {
    // Queued to the notifier's thread, so that a worker thread calling in does not run the handler
    // itself.
    QMetaObject::invokeMethod(notifier_, [this] { drain(); }, Qt::QueuedConnection);
  }

  void drain() {
    std::vector<std::pair<HotKey, bool>> fired;
    Handler handler;
    {
      std::lock_guard lock(mu_);
      // Leaves out Caps Lock, Num Lock and mouse buttons, which also appear in the event state.
      // Ctrl with Caps Lock arrives as 6 and is compared as 4.
      const unsigned relevant = ControlMask | ShiftMask | alt_mask_ | super_mask_;
      while (XPending(dpy_)) {
        XEvent ev;
        XNextEvent(dpy_, &ev);
        if (ev.type != KeyPress && ev.type != KeyRelease) continue;
        // Goes through the whole list, since several combinations can share a keycode and a
        // release must end whichever is down.
        for (auto& g : grabs_) {
          if (g.keycode != ev.xkey.keycode) continue;
          if (ev.type == KeyRelease) {
            // The modifiers may already be up when the key is let go.
            if (g.down) fired.emplace_back(g.key, false);
            g.down = false;
          } else if (g.mods == (ev.xkey.state & relevant)) {
            if (!g.down) fired.emplace_back(g.key, true);  // a held key repeats: one press
            g.down = true;
          }
        }
      }
      // The handler is copied and then called without the lock, so it can register or unregister
      // hot keys itself; the mutex is not recursive and would otherwise deadlock.
      handler = handler_;
    }
    if (handler)
      for (const auto& [key, pressed] : fired) handler(key, pressed);
  }

  Display* dpy_;
  Window root_;
  QSocketNotifier* notifier_ = nullptr;
  std::mutex mu_;
  Handler handler_;
  std::vector<Grab> grabs_;
  unsigned alt_mask_ = Mod1Mask;
  unsigned super_mask_ = Mod4Mask;
  unsigned numlock_mask_ = Mod2Mask;
};

}  // namespace

// Tries to open a display of its own; on success X11Hotkeys takes over the connection and closes
// it in its destructor.
std::unique_ptr<GlobalHotkeys> make_global_hotkeys() {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return std::make_unique<NoHotkeys>();
  return std::make_unique<X11Hotkeys>(dpy);
}

}  // namespace rozeviz::platform
