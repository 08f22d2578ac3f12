#pragma once
// Test files in UTF-16LE, as Windows programs save them: one encoder for
// every test that builds such a file (the unit tests, the Wine probes and the
// request tool's tests), header-only so that the Windows probes build it too.

#include <string>
#include <string_view>

namespace utf16_text {

// UTF-16LE bytes of UTF-8 text (ASCII included), without a mark; characters
// beyond U+FFFF become surrogate pairs.
inline std::string Utf16Units(std::string_view utf8) {
  std::string out;
  auto unit = [&](unsigned u) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  };
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    const std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    unsigned c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; k < len && i + k < utf8.size(); ++k)
      c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += len;
    if (c >= 0x10000) {
      c -= 0x10000;
      unit(0xD800 + (c >> 10));
      unit(0xDC00 + (c & 0x3FF));
    } else {
      unit(c);
    }
  }
  return out;
}

// A file's bytes as a program writes it in UTF-16LE: the mark FF FE, then
// the text.
inline std::string U16(std::string_view utf8) { return "\xFF\xFE" + Utf16Units(utf8); }

}  // namespace utf16_text
