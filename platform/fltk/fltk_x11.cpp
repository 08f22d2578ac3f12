#include "platform/fltk/fltk_x11.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include <cstdint>

namespace platform::fltk {

namespace {
bool WindowManagerRunning() {
  const Atom check = XInternAtom(fl_display, "_NET_SUPPORTING_WM_CHECK", False);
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
}  // namespace

bool RequestKeyboardFocus(Fl_Window* window) {
  if (!window || !window->shown() || !fl_display) return true;
  const ::Window xid = fl_xid(window);
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(fl_display, xid, &attributes) || attributes.map_state != IsViewable) return false;
  if (WindowManagerRunning()) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = xid;
    e.xclient.message_type = XInternAtom(fl_display, "_NET_ACTIVE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 1;  // from an application
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(fl_display, RootWindow(fl_display, fl_screen), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &e);
  } else {
    XSetInputFocus(fl_display, xid, RevertToParent, CurrentTime);
  }
  XFlush(fl_display);
  return true;
}

void SetOpacity(Fl_Window* window, int alpha) {
  if (!window || !window->shown() || !fl_display) return;
  const Atom opacity = XInternAtom(fl_display, "_NET_WM_WINDOW_OPACITY", False);
  if (alpha >= 255) {
    XDeleteProperty(fl_display, fl_xid(window), opacity);
    return;
  }
  unsigned long value = static_cast<unsigned long>((alpha < 0 ? 0 : alpha) * (0xFFFFFFFFul / 255));
  XChangeProperty(fl_display, fl_xid(window), opacity, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&value), 1);
}

void MoveWindow(Fl_Window* window, int x, int y) {
  if (!window || !window->shown() || !fl_display) return;
  XMoveWindow(fl_display, fl_xid(window), x, y);
}

void SetWindowIcons(Fl_Window* window, const std::vector<RgbaImage>& icons) {
  if (!window || !window->shown() || !fl_display) return;
  std::vector<unsigned long> property;  // format 32 travels in longs
  std::size_t size = 0;
  for (const RgbaImage& icon : icons) size += 2 + static_cast<std::size_t>(icon.width) * icon.height;
  property.reserve(size);
  for (const RgbaImage& icon : icons) {
    const std::size_t count = static_cast<std::size_t>(icon.width) * icon.height;
    if (icon.Empty() || icon.pixels.size() < count * 4) continue;
    property.push_back(static_cast<unsigned long>(icon.width));
    property.push_back(static_cast<unsigned long>(icon.height));
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint8_t* p = &icon.pixels[i * 4];
      property.push_back(static_cast<unsigned long>(p[3]) << 24 | static_cast<unsigned long>(p[0]) << 16 |
                         static_cast<unsigned long>(p[1]) << 8 | p[2]);  // ARGB
    }
  }
  if (property.empty()) return;
  const Atom icon = XInternAtom(fl_display, "_NET_WM_ICON", False);
  XChangeProperty(fl_display, fl_xid(window), icon, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(property.data()), static_cast<int>(property.size()));
}

void SetSkipTaskbar(Fl_Window* window) {
  if (!window || !window->shown() || !fl_display) return;
  const Atom state = XInternAtom(fl_display, "_NET_WM_STATE", False);
  const Atom skip = XInternAtom(fl_display, "_NET_WM_STATE_SKIP_TASKBAR", False);
  XChangeProperty(fl_display, fl_xid(window), state, XA_ATOM, 32, PropModeAppend,
                  reinterpret_cast<const unsigned char*>(&skip), 1);
}

}  // namespace platform::fltk
