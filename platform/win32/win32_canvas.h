#pragma once
// Drawing with GDI: the colour a Color stands for, the canvas owner-drawn
// controls paint on, and the panel's bevel.

#include <windows.h>

#include "platform/platform.h"

namespace platform::win32 {

// The colour a Color stands for: a system colour looked up now.
COLORREF ResolveColor(Color c);

// A surface of GDI calls on a device context, in client coordinates.
class GdiCanvas final : public Canvas {
 public:
  explicit GdiCanvas(HDC dc) : dc_(dc) {}
  void FillRect(const Rect& r, Color fill) override;
  void FillEllipse(const Rect& r, Color fill) override;
  void Arc(const Rect& r, int x1, int y1, int x2, int y2, Color pen, int penWidth) override;
  void Line(int x1, int y1, int x2, int y2, Color pen, int penWidth) override;

 private:
  HDC dc_;
};

// One bevel of a panel of colour face, width pixels deep: a raised bevel is
// light on the top and left and dark on the bottom and right, a lowered one
// the reverse (the colours of platform/common/bevel_colors.h); r shrinks by
// the bevel. Bevel::Off draws and takes nothing.
void DrawBevel(HDC dc, RECT& r, Bevel bevel, COLORREF face, int width);

}  // namespace platform::win32
