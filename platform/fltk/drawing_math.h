#pragma once
// The arithmetic behind the FLTK backend's drawing and text handling, kept
// free of the toolkit: colours, the GDI arc rule in FLTK's terms, panel bevel
// colours, caret positions and label texts.

#include <cstddef>
#include <string>

#include "platform/platform.h"

namespace platform::fltk {

struct Rgb8 {
  int r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb8&, const Rgb8&) = default;
};

// A colour as red, green, blue; a system colour takes the value of the
// current Windows default palette (15 button face 240,240,240; 5 window
// background white; an unknown index gives button face).
Rgb8 ResolveColor(Color c);

// The two colours of a panel bevel: each channel (a & 0xFE) / 2 + (b & 0xFE) / 2
// of the panel colour and white (light) or black (dark).
Rgb8 BevelLight(Rgb8 panel);
Rgb8 BevelDark(Rgb8 panel);

// GDI's Arc(r, x1, y1, x2, y2) as the start and end angles FLTK's fl_arc
// takes: degrees counter-clockwise from three o'clock, end > start. The
// rays from the centre of r towards (x1, y1) and (x2, y2) cut the ellipse;
// X11 measures angles on the ellipse as if it were a circle, so the rays are
// taken in coordinates scaled to the ellipse. Equal rays give the whole
// ellipse (end = start + 360).
struct ArcAngles {
  double start = 0;
  double end = 360;
};
ArcAngles GdiArcAngles(const Rect& r, int x1, int y1, int x2, int y2);

// Where the caret goes when a text is replaced: the same character index,
// clamped to the new text. Positions are byte offsets into UTF-8 texts.
std::size_t KeepCaret(const std::string& oldUtf8, std::size_t oldPosition, const std::string& newUtf8);

// A code page 1251 caption as UTF-8 for display: "\r\n", a lone "\r" and a
// lone "\n" each become one line break; NUL ends the text.
std::string DisplayText(const std::string& cp1251);

}  // namespace platform::fltk

namespace platform::fltk {

// The non-client frame Windows 10 draws around a window of a BorderStyle
// at 96 dpi: caption and borders in pixels. An outer size minus this frame
// is the client size the program's layout was made for.
struct FrameInsets {
  int left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const FrameInsets&, const FrameInsets&) = default;
};
// A value outside the style's list gets the frame of BorderStyle::Sizeable.
FrameInsets WindowsFrame(BorderStyle style);
// The styles with a sizeable frame; a value outside the list counts as
// BorderStyle::Sizeable.
bool IsSizeable(BorderStyle style);

// How many pixels a control's edge takes on each side: 2 for the sunken
// client edge (Edge::Sunken, and Edge::Default on an edit box, whose
// default it is), 0 for none.
int EdgeInset(Edge edge, ControlKind kind);

}  // namespace platform::fltk
