#pragma once
// Colours, fonts and the small drawing pieces the FLTK widgets share, drawn
// to look like the Windows controls the programs were laid out for.

#include <FL/Enumerations.H>

#include <string>

#include "platform/fltk/drawing_math.h"
#include "platform/platform.h"

namespace platform::fltk {

Fl_Color ToFl(Rgb8 c);
inline Fl_Color ToFl(Color c) { return ToFl(ResolveColor(c)); }

struct FlFont {
  Fl_Font face = FL_HELVETICA;
  int size = 11;
  Fl_Color color = FL_BLACK;
};

// Windows font names are replaced by metric-compatible or similar fonts
// that carry Cyrillic ("Arial" by Liberation Sans, "MS Sans Serif" and
// "Tahoma" by Liberation Sans, "Times New Roman" by Liberation Serif,
// "Courier New" by Liberation Mono); other names are handed to fontconfig
// as they are. The size in points becomes pixels at 96 dpi.
FlFont ResolveFont(const FontSpec& desc);

// A text drawn inside a box: no '@' symbols, no '&' accelerators.
// align: FL_ALIGN_* bits (FL_ALIGN_WRAP for word wrap).
void DrawText(const std::string& utf8, int x, int y, int w, int h, Fl_Align align);

// Frames, drawn inside (x, y, w, h).
void DrawSunkenEdge(int x, int y, int w, int h);    // the classic two-pixel client edge
void DrawSingleBorder(int x, int y, int w, int h, Fl_Color c);

enum class ButtonLook { Normal, Hover, Pressed, Disabled };
// A push button face in the Windows 10 style; focused buttons get the
// accent border.
void DrawPushButton(int x, int y, int w, int h, ButtonLook look, bool focused, bool isDefault);

// The palette of the whole toolkit: background, text, selection.
void ApplyPalette();

// FLTK's options this backend sets: the keyboard focus always shown, FLTK's
// own tooltips off. Reading FLTK's options reads (and rewrites) its
// preference files, so this is done once the first window has painted (or
// before a message box shows); nothing drawn before needs them. Safe to
// call again.
void ApplyOptions();

}  // namespace platform::fltk
