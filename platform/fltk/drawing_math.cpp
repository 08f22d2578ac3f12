#include "platform/fltk/drawing_math.h"

#include <cmath>
#include <numbers>

#include "core/cp1251.h"

namespace platform::fltk {

namespace {
// COLOR_SCROLLBAR (0) .. COLOR_MENUBAR (30), Windows 10 defaults.
constexpr Rgb8 kSystemColors[] = {
    {200, 200, 200}, {0, 0, 0},       {153, 180, 209}, {191, 205, 219}, {240, 240, 240}, {255, 255, 255},
    {100, 100, 100}, {0, 0, 0},       {0, 0, 0},       {0, 0, 0},       {180, 180, 180}, {244, 247, 252},
    {171, 171, 171}, {0, 120, 215},   {255, 255, 255}, {240, 240, 240}, {160, 160, 160}, {109, 109, 109},
    {0, 0, 0},       {0, 0, 0},       {255, 255, 255}, {105, 105, 105}, {227, 227, 227}, {0, 0, 0},
    {255, 255, 225}, {0, 0, 0},       {0, 102, 204},   {185, 209, 234}, {215, 228, 242}, {0, 120, 215},
    {240, 240, 240},
};

double RayAngle(double dx, double dy) {
  // A point on the centre has no direction and counts as three o'clock.
  if (dx == 0 && dy == 0) return 0;
  double deg = std::atan2(dy, dx) * 180.0 / std::numbers::pi;
  // atan2 answers from -180 to 180, so straight down, -90, becomes 270.
  return deg < 0 ? deg + 360.0 : deg;
}
}  // namespace

Rgb8 ResolveColor(Color c) {
  if (IsSystemColor(c)) {
    const unsigned n = c & 0xFFFFFFu;
    return n < std::size(kSystemColors) ? kSystemColors[n] : kSystemColors[15];
  }
  // Red is the lowest byte: 0xFF8000 gives r 0, g 128, b 255.
  return {static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF)};
}

ArcAngles GdiArcAngles(const Rect& r, int x1, int y1, int x2, int y2) {
  const double cx = r.left + r.width / 2.0, cy = r.top + r.height / 2.0;
  // The radii are divisors below, so an empty side counts as 1, and a negative width or height
  // gives its magnitude.
  const double sx = r.width != 0 ? std::abs(r.width) / 2.0 : 1.0;
  const double sy = r.height != 0 ? std::abs(r.height) / 2.0 : 1.0;
  // Screen y grows downwards; angles grow counter-clockwise on the screen.
  const double a1 = RayAngle((x1 - cx) / sx, (cy - y1) / sy);
  const double a2 = RayAngle((x2 - cx) / sx, (cy - y2) / sy);
  ArcAngles out{a1, a2};
  // Rays at 270 and 0 become 270 to 360, and two equal rays at 90 become 90 to 450.
  if (out.end <= out.start) out.end += 360.0;
  return out;
}

std::size_t KeepCaret(const std::string& oldUtf8, std::size_t oldPosition, const std::string& newUtf8) {
  if (oldPosition > oldUtf8.size()) oldPosition = oldUtf8.size();
  std::size_t chars = 0;
  // Bytes of the form 10xxxxxx continue a character and are not counted, so offset 4 after two
  // Cyrillic letters is character 2.
  for (std::size_t i = 0; i < oldPosition; ++i)
    if ((static_cast<unsigned char>(oldUtf8[i]) & 0xC0) != 0x80) ++chars;
  std::size_t pos = 0;
  // Each round passes one lead byte and its continuation bytes, so the result is never inside a
  // character of valid UTF-8.
  while (pos < newUtf8.size() && chars > 0) {
    ++pos;
    while (pos < newUtf8.size() && (static_cast<unsigned char>(newUtf8[pos]) & 0xC0) == 0x80) ++pos;
    --chars;
  }
  return pos;
}

std::string DisplayText(const std::string& cp1251) {
  std::string flat;
  flat.reserve(cp1251.size());
  for (std::size_t i = 0; i < cp1251.size(); ++i) {
    const char c = cp1251[i];
    if (c == '\0') break;
    if (c == '\r') {
      flat += '\n';
      // The second half of a pair is skipped, so "a\r\nb" has one break and "a\r\rb" has two.
      if (i + 1 < cp1251.size() && cp1251[i + 1] == '\n') ++i;
    } else {
      flat += c;
    }
  }
  return core::Cp1251ToUtf8(flat);
}

}  // namespace platform::fltk
