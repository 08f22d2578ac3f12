#pragma once
// The arithmetic behind the FLTK backend's drawing and text handling, kept
// free of the toolkit: colours, the GDI arc rule in FLTK's terms, caret
// positions and label texts. The bevel colours and the frames Windows draws
// are every backend's (platform/common).

#include <cstddef>
#include <string>

#include "platform/common/bevel_colors.h"
#include "platform/common/frame_metrics.h"
#include "platform/platform.h"

namespace platform::fltk {

// A colour as red, green, blue; a system colour takes the value of the
// current Windows default palette (15 button face 240,240,240; 5 window
// background white; an unknown index gives button face).
Rgb8 ResolveColor(Color c);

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
