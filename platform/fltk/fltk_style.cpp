/*
 * Translates font descriptions and colours into FLTK's terms and paints the edges, borders and
 * button faces that widgets share. ResolveFont maps the Windows family name, then asks a
 * process-wide table for the FLTK face, so a family and style pair is registered only once. The
 * drawing functions paint on FLTK's current surface, so they belong inside a widget's draw, and
 * they leave the current colour changed. ApplyPalette and ApplyOptions change settings of the
 * whole toolkit.
 */
#include "platform/fltk/fltk_style.h"

#include <FL/Fl.H>
#include <FL/Fl_Tooltip.H>
#include <FL/fl_draw.H>

#include <cstring>
#include <map>
#include <string_view>

#include "core/cp1251.h"

namespace platform::fltk {

namespace {

// Folds ASCII letters only; Cyrillic bytes of the code page stay as they are.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string FamilyFor(const std::string& windowsName) {
  const std::string name = Lower(windowsName);
  if (name == "arial" || name == "ms sans serif" || name == "tahoma" || name == "microsoft sans serif" ||
      name == "verdana" || name == "segoe ui" || name.empty())
    return "Liberation Sans";
  if (name == "times new roman" || name == "ms serif") return "Liberation Serif";
  if (name == "courier new" || name == "courier") return "Liberation Mono";
  // The original spelling is passed on here, since the lower-case copy serves only the
  // comparisons.
  return core::Cp1251ToUtf8(windowsName);
}

// FLTK's Xft names carry the style in their first character: ' ' regular,
// 'B' bold, 'I' italic, 'P' bold italic.
Fl_Font FaceFor(const std::string& family, bool bold, bool italic) {
  // Entries are never removed, so a face number stays valid for the rest of the run.
  static std::map<std::string, Fl_Font> faces;
  static int next = FL_FREE_FONT;
  const char style = bold && italic ? 'P' : bold ? 'B' : italic ? 'I' : ' ';
  // Bold Liberation Sans, for example, is stored as "BLiberation Sans", which is both the map key
  // and the name given to FLTK.
  const std::string key = style + family;
  auto it = faces.find(key);
  if (it != faces.end()) return it->second;
  const Fl_Font face = next++;
  // The name is duplicated because key dies with this call.
  Fl::set_font(face, strdup(key.c_str()));  // FLTK keeps the pointer
  faces.emplace(key, face);
  return face;
}

}  // namespace

Fl_Color ToFl(Rgb8 c) {
  return fl_rgb_color(static_cast<uchar>(c.r), static_cast<uchar>(c.g), static_cast<uchar>(c.b));
}

FlFont ResolveFont(const FontSpec& desc) {
  FlFont f;
  f.face = FaceFor(FamilyFor(desc.FontName), desc.FontStyle & kBold, desc.FontStyle & kItalic);
  int px = FontPixelHeight(desc.FontSize, 96);
  // Windows gives a character height as a negative number; only the magnitude matters here, and
  // zero falls back to 11 pixels.
  if (px < 0) px = -px;
  f.size = px > 0 ? px : 11;
  f.color = ToFl(desc.FontColor);
  return f;
}

void DrawText(const std::string& utf8, int x, int y, int w, int h, Fl_Align align) {
  if (utf8.empty() || w <= 0 || h <= 0) return;
  fl_draw(utf8.c_str(), x, y, w, h, align, nullptr, 0);
}

void DrawSunkenEdge(int x, int y, int w, int h) {
  // Two rings on opposite sides need four pixels.
  if (w < 4 || h < 4) return;
  // outer: shadow top/left, highlight bottom/right; inner: dark shadow, light
  fl_color(fl_rgb_color(160, 160, 160));
  // The shadow lines stop one pixel short, leaving the top right and bottom left corners to the
  // highlight: with w = 10 this one covers x to x + 8.
  fl_xyline(x, y, x + w - 2);
  fl_yxline(x, y, y + h - 2);
  fl_color(FL_WHITE);
  fl_xyline(x, y + h - 1, x + w - 1);
  fl_yxline(x + w - 1, y, y + h - 1);
  fl_color(fl_rgb_color(105, 105, 105));
  fl_xyline(x + 1, y + 1, x + w - 3);
  fl_yxline(x + 1, y + 1, y + h - 3);
  fl_color(fl_rgb_color(227, 227, 227));
  fl_xyline(x + 1, y + h - 2, x + w - 2);
  fl_yxline(x + w - 2, y + 1, y + h - 2);
}

void DrawSingleBorder(int x, int y, int w, int h, Fl_Color c) {
  if (w < 1 || h < 1) return;
  fl_color(c);
  fl_rect(x, y, w, h);
}

void DrawPushButton(int x, int y, int w, int h, ButtonLook look, bool focused, bool isDefault) {
  Fl_Color fill = fl_rgb_color(225, 225, 225);
  Fl_Color border = fl_rgb_color(173, 173, 173);
  switch (look) {
    case ButtonLook::Normal: break;
    case ButtonLook::Hover: fill = fl_rgb_color(229, 241, 251), border = fl_rgb_color(0, 120, 215); break;
    case ButtonLook::Pressed: fill = fl_rgb_color(204, 228, 247), border = fl_rgb_color(0, 84, 153); break;
    case ButtonLook::Disabled: fill = fl_rgb_color(204, 204, 204), border = fl_rgb_color(191, 191, 191); break;
  }
  // Hover and Pressed bring their own accent border, and Disabled stays grey even on the default
  // button.
  if ((focused || isDefault) && look == ButtonLook::Normal) border = fl_rgb_color(0, 120, 215);
  fl_color(fill);
  fl_rectf(x, y, w, h);
  DrawSingleBorder(x, y, w, h, border);
  // A focused button gets a second border ring and, three pixels in, the dotted rectangle.
  if (focused && look != ButtonLook::Disabled) {
    DrawSingleBorder(x + 1, y + 1, w - 2, h - 2, border);
    // the dotted focus rectangle of keyboard use
    fl_color(FL_BLACK);
    fl_line_style(FL_DOT, 1);
    fl_rect(x + 3, y + 3, w - 6, h - 6);
    // The line style is global to FLTK, so without this reset later lines would come out dotted
    // too.
    fl_line_style(0);
  }
}

void ApplyPalette() {
  Fl::scheme("none");
  Fl::background(240, 240, 240);
  Fl::background2(255, 255, 255);
  Fl::foreground(0, 0, 0);
  Fl::set_color(FL_SELECTION_COLOR, 0, 120, 215);
}

void ApplyOptions() {
  static bool applied = false;
  if (applied) return;
  applied = true;
  Fl::visible_focus(1);
  Fl_Tooltip::disable();  // this backend shows its own, on one line
}

}  // namespace platform::fltk
