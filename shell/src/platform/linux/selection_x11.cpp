/*
 * Reads the primary selection and the state of the modifier keys over an X11 connection.
 * make_selection_ports opens the connection and gives it to an X11SelectionPorts, which closes it
 * on destruction. selected_text asks the selection's owner to convert its text, polls for the
 * SelectionNotify reply until a deadline, and leaves take_property to fetch the bytes and turn
 * Latin-1 into UTF-8. Both requests name the same property on the same unmapped window.
 */
#include "platform/selection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <array>
#include <thread>
#include <vector>

namespace rozeviz::platform {
namespace {

class X11SelectionPorts final : public SelectionPorts {
 public:
  explicit X11SelectionPorts(Display* dpy) : dpy_(dpy) {
    const KeySym held[] = {XK_Control_L, XK_Control_R, XK_Alt_L, XK_Alt_R, XK_Shift_L,
                           XK_Shift_R,   XK_Super_L,   XK_Super_R, XK_Meta_L, XK_Meta_R};
    // XKeysymToKeycode gives 0 for a keysym that no key produces; such entries are left out, since
    // bit 0 of the keymap stands for no key.
    for (KeySym s : held)
      if (KeyCode kc = XKeysymToKeycode(dpy_, s)) modifier_codes_.push_back(kc);
  }
  ~X11SelectionPorts() override {
    // The window goes first, because destroying it needs the connection still open.
    if (window_) XDestroyWindow(dpy_, window_);
    XCloseDisplay(dpy_);
  }

  bool shortcut_keys_down() override {
    std::array<char, 32> keys{};
    XQueryKeymap(dpy_, keys.data());
    // The keymap holds one bit per keycode: keycode 37 is byte 4, bit 5 (37 / 8 = 4, 37 % 8 = 5,
    // mask 32).
    for (KeyCode kc : modifier_codes_)
      if (keys[kc / 8] & (1 << (kc % 8))) return true;
    return false;
  }

  Read selected_text(std::chrono::milliseconds budget) override {
    const Atom primary = XA_PRIMARY;
    if (XGetSelectionOwner(dpy_, primary) == None) return {};
    window_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 1, 1, 0, 0, 0);
    const Atom utf8 = XInternAtom(dpy_, "UTF8_STRING", False);
    const Atom prop = XInternAtom(dpy_, "ROZEVIZ_SELECTION", False);
    // One deadline covers both targets: with a 300 ms budget, a refusal after 100 ms leaves about
    // 200 ms for the STRING request.
    const auto deadline = now() + budget;
    // UTF-8 first; an owner that only speaks Latin-1 STRING gets a second request.
    for (Atom target : {utf8, Atom(XA_STRING)}) {
      XConvertSelection(dpy_, primary, target, prop, window_, CurrentTime);
      XFlush(dpy_);
      XEvent ev;
      bool answered = false;
      while (now() < deadline) {
        // This check returns at once when no reply is queued, so the loop can keep watching the
        // deadline; XNextEvent would block past it.
        if (XCheckTypedWindowEvent(dpy_, window_, SelectionNotify, &ev)) {
          answered = true;
          break;
        }
        sleep_for(kSelectionPollStep);
      }
      if (!answered) return {};
      // A None property is the owner's refusal of this target, so the next one is tried. A timeout
      // has already returned above, as no time would be left.
      if (ev.xselection.property == None) continue;
      return take_property(prop, target == utf8);
    }
    return {};
  }

  std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }
  void sleep_for(std::chrono::milliseconds d) override { std::this_thread::sleep_for(d); }

 private:
  Read take_property(Atom prop, bool utf8) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // 256 KiB: far more than a load's 4000 characters.
    if (XGetWindowProperty(dpy_, window_, prop, 0, 65536, True, AnyPropertyType, &type, &format, &count, &after,
                           &data) != Success)
      return {};
    Read read;
    const Atom incr = XInternAtom(dpy_, "INCR", False);
    if (type == incr || after > 0) {
      // Owners hand over large texts in pieces; a text that large is never one load.
      read.answer = Answer::TooLarge;
    } else if (data && format == 8 && count > 0) {
      read.answer = Answer::Text;
      const auto* bytes = reinterpret_cast<const char*>(data);
      if (utf8) {
        read.text.assign(bytes, count);
      } else {
        for (unsigned long i = 0; i < count; ++i) {  // Latin-1 to UTF-8
          const unsigned char c = static_cast<unsigned char>(bytes[i]);
          if (c < 0x80) {
            read.text += static_cast<char>(c);
          } else {
            // Two bytes carry the eight bits: 0xE9 (é) gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 =
            // 0xA9.
            read.text += static_cast<char>(0xC0 | (c >> 6));
            read.text += static_cast<char>(0x80 | (c & 0x3F));
          }
        }
      }
    }
    if (data) XFree(data);
    return read;
  }

  Display* dpy_;
  Window window_ = 0;
  std::vector<KeyCode> modifier_codes_;
};

}  // namespace

std::unique_ptr<SelectionPorts> make_selection_ports() {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return nullptr;
  return std::make_unique<X11SelectionPorts>(dpy);
}

}  // namespace rozeviz::platform
