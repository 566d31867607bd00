// X11: the urgency hint of WM_HINTS and the _NET_WM_STATE_DEMANDS_ATTENTION state. With a
// window manager the state is asked for through it (a client message to the root, as
// EWMH says); without one nobody would act on that message, so the window's own state
// property is written directly.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <vector>

#include "platform/attention.h"

namespace rozeviz::platform {
namespace {

bool window_manager_running(Display* d, Window root) {
  const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const bool found = XGetWindowProperty(d, root, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                                        &data) == Success &&
                     type == XA_WINDOW && count == 1;
  if (data) XFree(data);
  return found;
}

void set_urgency(Display* d, Window w, bool wanted) {
  XWMHints* hints = XGetWMHints(d, w);
  XWMHints fresh{};
  XWMHints* h = hints ? hints : &fresh;
  if (wanted)
    h->flags |= XUrgencyHint;
  else
    h->flags &= ~XUrgencyHint;
  XSetWMHints(d, w, h);
  if (hints) XFree(hints);
}

void write_state_property(Display* d, Window w, Atom state, Atom demands, bool wanted) {
  std::vector<Atom> atoms;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, state, 0, 64, False, XA_ATOM, &type, &format, &count, &after, &data) == Success &&
      type == XA_ATOM && format == 32 && data) {
    const auto* list = reinterpret_cast<const Atom*>(data);  // Xlib hands 32-bit items as longs
    atoms.assign(list, list + count);
  }
  if (data) XFree(data);
  std::erase(atoms, demands);
  if (wanted) atoms.push_back(demands);
  XChangeProperty(d, w, state, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(atoms.data()),
                  static_cast<int>(atoms.size()));
}

}  // namespace

std::expected<void, std::string> set_attention(std::uintptr_t window, bool wanted) {
  if (window == 0) return std::unexpected("the window has no native id yet");
  Display* d = XOpenDisplay(nullptr);
  if (!d) return std::unexpected("cannot open the X display");
  const Window w = static_cast<Window>(window);
  const Window root = DefaultRootWindow(d);
  const Atom state = XInternAtom(d, "_NET_WM_STATE", False);
  const Atom demands = XInternAtom(d, "_NET_WM_STATE_DEMANDS_ATTENTION", False);

  set_urgency(d, w, wanted);
  if (window_manager_running(d, root)) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = state;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = wanted ? 1 : 0;  // _NET_WM_STATE_ADD / _REMOVE
    ev.xclient.data.l[1] = static_cast<long>(demands);
    ev.xclient.data.l[3] = 1;  // from a normal application
    XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
  } else {
    write_state_property(d, w, state, demands, wanted);
  }
  XSync(d, False);
  XCloseDisplay(d);
  return {};
}

}  // namespace rozeviz::platform
