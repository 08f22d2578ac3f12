#include "platform/win32/win32_canvas.h"

#include "platform/common/bevel_colors.h"

namespace platform::win32 {

namespace {

Rgb8 ToRgb8(COLORREF c) { return {GetRValue(c), GetGValue(c), GetBValue(c)}; }
COLORREF ToColorRef(Rgb8 c) { return RGB(c.r, c.g, c.b); }

void FillSolid(HDC dc, const RECT& r, COLORREF c) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  const COLORREF old = SetBkColor(dc, c);
  ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
  SetBkColor(dc, old);
}

// One bevel: top and left edges in one colour, bottom and right in the
// other, width pixels deep; r shrinks by the bevel.
void Frame3D(HDC dc, RECT& r, COLORREF topLeft, COLORREF bottomRight, int width) {
  for (int i = 0; i < width && r.right > r.left && r.bottom > r.top; ++i) {
    FillSolid(dc, RECT{r.left, r.top, r.right - 1, r.top + 1}, topLeft);
    FillSolid(dc, RECT{r.left, r.top, r.left + 1, r.bottom - 1}, topLeft);
    FillSolid(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
    FillSolid(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, bottomRight);
    InflateRect(&r, -1, -1);
  }
}

}  // namespace

COLORREF ResolveColor(Color c) {
  if (IsSystemColor(c)) return GetSysColor(static_cast<int>(c & 0x00FFFFFFu));
  return static_cast<COLORREF>(c & 0x00FFFFFFu);
}

void GdiCanvas::FillRect(const Rect& r, Color fill) {
  HBRUSH brush = CreateSolidBrush(ResolveColor(fill));
  RECT rc{r.left, r.top, r.left + r.width, r.top + r.height};
  ::FillRect(dc_, &rc, brush);
  DeleteObject(brush);
}

void GdiCanvas::FillEllipse(const Rect& r, Color fill) {
  HBRUSH brush = CreateSolidBrush(ResolveColor(fill));
  HGDIOBJ oldBrush = SelectObject(dc_, brush);
  HGDIOBJ oldPen = SelectObject(dc_, GetStockObject(NULL_PEN));
  // Without a pen GDI leaves out the right and bottom pixel rows.
  ::Ellipse(dc_, r.left, r.top, r.left + r.width + 1, r.top + r.height + 1);
  SelectObject(dc_, oldPen);
  SelectObject(dc_, oldBrush);
  DeleteObject(brush);
}

void GdiCanvas::Arc(const Rect& r, int x1, int y1, int x2, int y2, Color pen, int penWidth) {
  HPEN p = CreatePen(PS_SOLID, penWidth, ResolveColor(pen));
  HGDIOBJ old = SelectObject(dc_, p);
  ::Arc(dc_, r.left, r.top, r.left + r.width, r.top + r.height, x1, y1, x2, y2);
  SelectObject(dc_, old);
  DeleteObject(p);
}

void GdiCanvas::Line(int x1, int y1, int x2, int y2, Color pen, int penWidth) {
  HPEN p = CreatePen(PS_SOLID, penWidth, ResolveColor(pen));
  HGDIOBJ old = SelectObject(dc_, p);
  MoveToEx(dc_, x1, y1, nullptr);
  LineTo(dc_, x2, y2);
  SelectObject(dc_, old);
  DeleteObject(p);
}

void DrawBevel(HDC dc, RECT& r, Bevel bevel, COLORREF face, int width) {
  if (bevel == Bevel::Off) return;
  const COLORREF light = ToColorRef(BevelLight(ToRgb8(face)));
  const COLORREF dark = ToColorRef(BevelDark(ToRgb8(face)));
  const bool raised = bevel == Bevel::Raised;
  Frame3D(dc, r, raised ? light : dark, raised ? dark : light, width);
}

}  // namespace platform::win32
