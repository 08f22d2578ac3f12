#pragma once
// Fonts and colours the modemswitch windows share.

#include "core/cp1251.h"
#include "platform/platform.h"

namespace modemswitch {

inline platform::FontSpec ArialBold(int points) {
  return {.FontName = "Arial", .FontSize = points, .FontStyle = platform::kBold, .FontColor = platform::kBlack,
          .FontCharset = 204};
}

inline platform::FontSpec SansSerif8() {
  return {.FontName = "MS Sans Serif", .FontSize = 8, .FontStyle = 0, .FontColor = platform::kBlack, .FontCharset = 1};
}

inline constexpr platform::Color kRed = platform::Rgb(255, 0, 0);

}  // namespace modemswitch
