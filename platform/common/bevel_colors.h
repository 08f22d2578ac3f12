#pragma once
// The colours of a panel's bevel, one rule for every backend: each backend
// resolves the panel's colour its own way (GDI's system colours, or the
// Windows defaults where there is no GDI) and draws with what this gives.

namespace platform {

// A colour as red, green and blue, 0 to 255 each.
struct Rgb8 {
  int r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb8&, const Rgb8&) = default;
};

// The two colours of a panel bevel: each channel (a & 0xFE) / 2 + (b & 0xFE) / 2
// of the panel colour and white (light) or black (dark). The mask is the one
// that averages the three channels packed in one COLORREF without a low bit
// sliding into the next channel; the halves round down alike on every backend.
Rgb8 BevelLight(Rgb8 panel);
Rgb8 BevelDark(Rgb8 panel);

}  // namespace platform
