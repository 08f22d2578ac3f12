#pragma once
// The one check for a plain number in a text: the settings and the command
// lines take "digits only" in several places.

#include <string_view>

namespace platform {

// Whether text is one or more of the digits 0 to 9 and nothing else.
inline bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace platform
