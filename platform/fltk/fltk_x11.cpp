/*
 * Sets properties and sends requests for FLTK windows straight through Xlib, over the connection
 * FLTK keeps in fl_display. The public functions, ShowAt apart, work on windows that are already
 * shown, because the X window id exists only from then on; otherwise they return without touching
 * the server. Whether a window manager runs is asked of the root window anew at each call that
 * depends on it, and decides between an EWMH request to the manager and a direct X call. States go
 * through one helper that both writes the property and sends the message.
 */
#include "platform/fltk/fltk_x11.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xutil.h>

#include <cstdint>

namespace platform::fltk {

namespace {
// False lets the server create a name it does not know yet, so the result can be used for writing
// as well as reading.
Atom AtomNamed(const char* name) { return XInternAtom(fl_display, name, False); }

// A missing property still gives Success, but with type None and count 0, so the type and count
// decide the answer.
bool WindowManagerRunning() {
  const Atom check = AtomNamed("_NET_SUPPORTING_WM_CHECK");
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(fl_display, RootWindow(fl_display, fl_screen), check, 0, 1, False,
                                        XA_WINDOW, &type, &format, &count, &after, &data);
  const bool running = status == Success && type == XA_WINDOW && count == 1;
  if (data) XFree(data);
  return running;
}

// Asks the window manager for something about a window: an EWMH client
// message of format 32 sent to the root window.
void SendToWindowManager(::Window xid, Atom messageType, long l0, long l1, long l2, long l3) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = xid;
  e.xclient.message_type = messageType;
  e.xclient.format = 32;
  e.xclient.data.l[0] = l0;
  e.xclient.data.l[1] = l1;
  e.xclient.data.l[2] = l2;
  e.xclient.data.l[3] = l3;
  // Window managers select substructure redirection on the root window; this mask is what gets the
  // message to them.
  XSendEvent(fl_display, RootWindow(fl_display, fl_screen), False, SubstructureRedirectMask | SubstructureNotifyMask,
             &e);
}

// Adds states to a window's _NET_WM_STATE: written into the property for a
// window manager that has not taken the window yet, and asked for as the
// EWMH message for one that has (it would not read the property again).
void AddNetWmState(::Window xid, Atom first, Atom second) {
  const Atom state = AtomNamed("_NET_WM_STATE");
  const Atom atoms[2] = {first, second};
  // Appending keeps states set by earlier calls, so skip-taskbar and maximized can be asked for
  // one after the other. With None as second, only one atom is written.
  XChangeProperty(fl_display, xid, state, XA_ATOM, 32, PropModeAppend, reinterpret_cast<const unsigned char*>(atoms),
                  second != None ? 2 : 1);
  if (!WindowManagerRunning()) return;
  // In the EWMH message 1 means "add", and source 1 means a normal application.
  const long add = 1, fromApplication = 1;
  SendToWindowManager(xid, state, add, static_cast<long>(first), static_cast<long>(second), fromApplication);
}
}  // namespace

bool RequestKeyboardFocus(Fl_Window* window) {
  // True here means there is nothing to wait for, so a caller that retries on false stops.
  if (!window || !window->shown() || !fl_display) return true;
  const ::Window xid = fl_xid(window);
  XWindowAttributes attributes;
  // XSetInputFocus on a window that is not viewable is an X error, so the map state is checked
  // first.
  if (!XGetWindowAttributes(fl_display, xid, &attributes) || attributes.map_state != IsViewable) return false;
  if (WindowManagerRunning()) {
    const long fromApplication = 1;
    SendToWindowManager(xid, AtomNamed("_NET_ACTIVE_WINDOW"), fromApplication, CurrentTime, 0, 0);
  } else {
    XSetInputFocus(fl_display, xid, RevertToParent, CurrentTime);
  }
  XFlush(fl_display);
  return true;
}

void SetOpacity(Fl_Window* window, int alpha) {
  if (!window || !window->shown() || !fl_display) return;
  const Atom opacity = AtomNamed("_NET_WM_WINDOW_OPACITY");
  // A window without the property is opaque, so full alpha removes it instead of writing the
  // maximum.
  if (alpha >= 255) {
    XDeleteProperty(fl_display, fl_xid(window), opacity);
    return;
  }
  // Scales 0..255 to the full 32-bit range: the factor is 0x01010101, so 128 becomes 0x80808080.
  // Negative alpha counts as 0. The variable is a long because Xlib takes format 32 data as longs.
  unsigned long value = static_cast<unsigned long>((alpha < 0 ? 0 : alpha) * (0xFFFFFFFFul / 255));
  XChangeProperty(fl_display, fl_xid(window), opacity, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&value), 1);
}

namespace {
void AskNorthWestGravity(::Window xid, int x, int y) {
  XSizeHints* hints = XAllocSizeHints();
  if (!hints) return;
  long supplied = 0;
  // Starts from the hints already on the window, since writing them replaces the whole set; if
  // there are none, the flags start empty.
  if (!XGetWMNormalHints(fl_display, xid, hints, &supplied)) hints->flags = 0;
  hints->flags |= PWinGravity | USPosition;  // the size limits FLTK set stay
  hints->win_gravity = NorthWestGravity;
  hints->x = x;
  hints->y = y;
  XSetWMNormalHints(fl_display, xid, hints);
  XFree(hints);
}
}  // namespace

void ShowAt(Fl_Window* window, int x, int y) {
  if (!window) return;
  // fl_display must be open before the window manager check below uses it, and this may be the
  // first window shown.
  fl_open_display();
  if (!WindowManagerRunning()) {
    window->show();
    if (window->shown()) XMoveWindow(fl_display, fl_xid(window), x, y);
    XFlush(fl_display);
    return;
  }
  // The window manager reads the hints when it takes the window, in answer
  // to the map FLTK's show() makes; holding the server until they are
  // rewritten makes it read ours. Nothing here waits for another client.
  XGrabServer(fl_display);
  window->show();
  if (window->shown()) {
    AskNorthWestGravity(fl_xid(window), x, y);
    XMoveWindow(fl_display, fl_xid(window), x, y);  // FLTK may have moved it clear of an assumed frame
  }
  // No return may come between grab and ungrab, and the flush must follow: an ungrab left in
  // Xlib's buffer would keep other clients stalled.
  XUngrabServer(fl_display);
  XFlush(fl_display);
}

void PlaceFrame(Fl_Window* window, int x, int y) {
  if (!window || !window->shown() || !fl_display) return;
  const ::Window xid = fl_xid(window);
  // The gravity goes out before the move, so that the manager reads (x, y) as the frame's corner.
  if (WindowManagerRunning()) AskNorthWestGravity(xid, x, y);
  XMoveWindow(fl_display, xid, x, y);
  XFlush(fl_display);
}

FrameExtents FrameExtentsOf(Fl_Window* window) {
  FrameExtents extents;
  if (!window || !window->shown() || !fl_display) return extents;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(fl_display, fl_xid(window), AtomNamed("_NET_FRAME_EXTENTS"), 0, 4, False,
                                        XA_CARDINAL, &type, &format, &count, &after, &data);
  // Anything but four 32-bit cardinals leaves the extents at 0. The property's order is left,
  // right, top, bottom, the same as the struct's fields.
  if (status == Success && type == XA_CARDINAL && format == 32 && count == 4) {
    const auto* v = reinterpret_cast<const unsigned long*>(data);  // format 32 travels in longs
    extents = FrameExtents{static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
                           static_cast<int>(v[3])};
  }
  if (data) XFree(data);
  return extents;
}

void SetOwner(Fl_Window* window, Fl_Window* owner) {
  if (!window || !window->shown() || !owner || !owner->shown() || !fl_display) return;
  XSetTransientForHint(fl_display, fl_xid(window), fl_xid(owner));
  SetSkipTaskbar(window);
}

// True means only that the request was sent; the manager may act later or not at all. Without a
// manager it returns before the state property is written.
bool RequestMaximized(Fl_Window* window) {
  if (!window || !window->shown() || !fl_display || !WindowManagerRunning()) return false;
  AddNetWmState(fl_xid(window), AtomNamed("_NET_WM_STATE_MAXIMIZED_VERT"), AtomNamed("_NET_WM_STATE_MAXIMIZED_HORZ"));
  XFlush(fl_display);
  return true;
}

void SetWindowIcons(Fl_Window* window, const std::vector<RgbaImage>& icons) {
  if (!window || !window->shown() || !fl_display) return;
  std::vector<unsigned long> property;  // format 32 travels in longs
  std::size_t size = 0;
  // Each icon is its width, its height and one element per pixel: 16x16 takes 258. Icons skipped
  // below are counted too, which only reserves more than needed.
  for (const RgbaImage& icon : icons) size += 2 + static_cast<std::size_t>(icon.width) * icon.height;
  property.reserve(size);
  for (const RgbaImage& icon : icons) {
    const std::size_t count = static_cast<std::size_t>(icon.width) * icon.height;
    // The pixels must hold four bytes each for the whole area, or the loop below would read past
    // their end.
    if (icon.Empty() || icon.pixels.size() < count * 4) continue;
    property.push_back(static_cast<unsigned long>(icon.width));
    property.push_back(static_cast<unsigned long>(icon.height));
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint8_t* p = &icon.pixels[i * 4];
      // RGBA bytes 11 22 33 FF (hex) become 0xFF112233.
      property.push_back(static_cast<unsigned long>(p[3]) << 24 | static_cast<unsigned long>(p[0]) << 16 |
                         static_cast<unsigned long>(p[1]) << 8 | p[2]);  // ARGB
    }
  }
  // With no usable icon the window keeps whatever icon property it has.
  if (property.empty()) return;
  const Atom icon = AtomNamed("_NET_WM_ICON");
  XChangeProperty(fl_display, fl_xid(window), icon, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(property.data()), static_cast<int>(property.size()));
}

void SetSkipTaskbar(Fl_Window* window) {
  if (!window || !window->shown() || !fl_display) return;
  AddNetWmState(fl_xid(window), AtomNamed("_NET_WM_STATE_SKIP_TASKBAR"), None);
}

}  // namespace platform::fltk
