#pragma once
// The few things FLTK 1.3 leaves to the X11 calls: keyboard focus for a
// window the program brings to the foreground, opacity, the maximized state,
// the window icons.

#include <vector>

#include "platform/fltk/image_decode.h"

class Fl_Window;

namespace platform::fltk {

// Asks for the keyboard focus for a shown window: through the window
// manager (_NET_ACTIVE_WINDOW) when one runs, else directly. False when the
// window is not mapped yet; the caller tries again a little later.
bool RequestKeyboardFocus(Fl_Window* window);
// _NET_WM_WINDOW_OPACITY for alpha below 255 (compositing managers honour it).
void SetOpacity(Fl_Window* window, int alpha);
// Shows a top-level window for the first time with its outer top-left
// corner at (x, y) on the screen, as Windows places a window frame
// included. Under a window manager the window asks for north-west gravity
// (ICCCM) before the manager takes it, so that the manager puts its frame's
// corner there (FLTK asks for static gravity, which leaves the client area
// at the place and the title bar above it, off a screen's top edge);
// without one the window itself goes there (it has no frame), without
// FLTK's own adjustments. Later shows of a hidden window keep the place it
// had (FLTK's static gravity does that).
void ShowAt(Fl_Window* window, int x, int y);
// Moves a shown window's outer top-left corner to (x, y).
void PlaceFrame(Fl_Window* window, int x, int y);
// How far the window manager's frame reaches out of a shown window on each
// side (_NET_FRAME_EXTENTS); all 0 without a window manager or before it has
// framed the window.
struct FrameExtents {
  int left = 0, right = 0, top = 0, bottom = 0;
};
FrameExtents FrameExtentsOf(Fl_Window* window);
// Makes a shown window belong to another (WM_TRANSIENT_FOR): the window
// manager keeps it above its owner, minimises it with it and gives it no
// taskbar entry of its own. It stays non-modal.
void SetOwner(Fl_Window* window, Fl_Window* owner);
// Hints the window manager that the window has no taskbar button.
void SetSkipTaskbar(Fl_Window* window);
// Asks the window manager to maximise a shown window; false when none runs.
bool RequestMaximized(Fl_Window* window);
// Gives a shown window its icons (_NET_WM_ICON). FLTK's own icons would keep
// a copy of the images and, for its default icons, of the property (a long
// for every pixel) for the life of the program; this builds the property,
// sends it and keeps nothing.
void SetWindowIcons(Fl_Window* window, const std::vector<RgbaImage>& icons);

}  // namespace platform::fltk
