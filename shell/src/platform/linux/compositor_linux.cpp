/*
 * Asks the X server whether the current screen's compositing selection has an owner. It borrows
 * Qt's connection, builds the selection's name from the screen number in DISPLAY, and looks up
 * first the atom and then its owner; a step that fails answers false.
 */
#include "platform/compositor.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <string>

namespace rozeviz::platform {

bool compositing_active() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->connection()) return false;  // not X11 (offscreen, Wayland): stay opaque
  xcb_connection_t* c = x11->connection();
  // A compositing manager owns the selection _NET_WM_CM_S<screen> (EWMH).
  int screen = 0;
  if (const char* d = std::getenv("DISPLAY"); d) {
    const std::string s(d);
    // Only a dot after the last colon starts a screen number: ":0.1" gives 1, while "a.b:0" keeps
    // 0.
    if (auto dot = s.rfind('.'); dot != std::string::npos && dot > s.rfind(':')) screen = std::atoi(s.c_str() + dot + 1);
  }
  const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
  // The 1 asks for an existing atom only, so a name nobody has used comes back as none.
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr);
  if (!atom) return false;
  const xcb_atom_t a = atom->atom;
  std::free(atom);
  if (a == XCB_ATOM_NONE) return false;
  xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, a), nullptr);
  if (!owner) return false;
  const bool active = owner->owner != XCB_WINDOW_NONE;
  std::free(owner);
  return active;
}

}  // namespace rozeviz::platform
