#pragma once
// The message box on FLTK, drawn as Windows draws MessageBox with MB_OK: the
// text on white, wrapped at 420 pixels, and one OK button on a grey strip;
// centred on the screen's work area and modal until OK, Enter, Space,
// Escape or the close box.

#include <string>
#include <vector>

#include "platform/fltk/image_decode.h"

namespace platform::fltk {

// Shows text (code page 1251) under title and runs the loop until the box
// is closed; icons are the box's window icons (none when empty).
void RunMessageBox(const std::string& text, const std::string& title, const std::vector<RgbaImage>& icons);

}  // namespace platform::fltk
