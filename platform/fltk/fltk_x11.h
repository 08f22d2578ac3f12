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
// Moves a shown window to (x, y) on the screen, as asked, without FLTK's
// own adjustments.
void MoveWindow(Fl_Window* window, int x, int y);
// Hints the window manager that the window has no taskbar button.
void SetSkipTaskbar(Fl_Window* window);
// Gives a shown window its icons (_NET_WM_ICON). FLTK's own icons would keep
// a copy of the images and, for its default icons, of the property (a long
// for every pixel) for the life of the program; this builds the property,
// sends it and keeps nothing.
void SetWindowIcons(Fl_Window* window, const std::vector<RgbaImage>& icons);

}  // namespace platform::fltk
