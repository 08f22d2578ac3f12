/*
 * Converts text between code page 1251 and UTF-8 one character at a time, with a Unicode code
 * point as the middle step. Both directions share one table for the irregular bytes and use plain
 * arithmetic for ASCII and the main Cyrillic block. Decoding a byte cannot fail; encoding a code
 * point can, and the string conversion then writes a question mark. Lower-casing works directly on
 * the bytes, without conversion or locale.
 */
#include "core/cp1251.h"

#include <array>
#include <cstdint>

namespace core {

namespace {
// Characters of the bytes 0x80 to 0xBF; 0xC0 to 0xFF are U+0410 to U+044F.
constexpr std::array<char32_t, 64> kHigh = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

char32_t ToUnicode(unsigned char b) {
  if (b < 0x80) return b;
  if (b >= 0xC0) return 0x0410 + (b - 0xC0);
  return kHigh[b - 0x80];
}

// Undoes ToUnicode: U+0416 gives 0xC0 + 6 = 0xC6. Characters outside both arithmetic ranges cost a
// linear scan of the table. The result is an int so that -1 stays distinct from byte 0xFF.
int FromUnicode(char32_t c) {
  if (c < 0x80) return static_cast<int>(c);
  if (c >= 0x0410 && c <= 0x044F) return static_cast<int>(0xC0 + (c - 0x0410));
  for (std::size_t i = 0; i < kHigh.size(); ++i)
    if (kHigh[i] == c) return static_cast<int>(0x80 + i);
  return -1;
}

// Three bytes are enough because no code point from ToUnicode exceeds 0xFFFF: U+0416 becomes D0 96
// and U+20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}
}  // namespace

char32_t Cp1251ToUnicode(unsigned char byte) { return ToUnicode(byte); }
int UnicodeToCp1251(char32_t c) { return FromUnicode(c); }

std::string Cp1251ToUtf8(std::string_view cp1251) {
  std::string out;
  out.reserve(cp1251.size() * 2);
  for (char ch : cp1251) AppendUtf8(out, ToUnicode(static_cast<unsigned char>(ch)));
  return out;
}

std::string Utf8ToCp1251(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  const std::size_t n = utf8.size();
  while (i < n) {
    auto b = static_cast<unsigned char>(utf8[i]);
    char32_t c = 0;
    std::size_t len = 0;
    if (b < 0x80) {
      c = b;
      len = 1;
    } else if ((b & 0xE0) == 0xC0) {
      c = b & 0x1F;
      len = 2;
    } else if ((b & 0xF0) == 0xE0) {
      c = b & 0x0F;
      len = 3;
    } else if ((b & 0xF8) == 0xF0) {
      c = b & 0x07;
      len = 4;
    } else {
      out += '?';
      ++i;
      continue;
    }
    // Tested before the continuation bytes are read, so a sequence cut off by the end of the text
    // is not read past it.
    bool ok = i + len <= n;
    for (std::size_t k = 1; ok && k < len; ++k) {
      auto cb = static_cast<unsigned char>(utf8[i + k]);
      if ((cb & 0xC0) != 0x80) ok = false;
      else c = (c << 6) | (cb & 0x3F);
    }
    // Only the lead byte is dropped, so a valid character right after it survives; a cut-off E2 82
    // gives two question marks. A well-formed character that has no byte gives just one, since its
    // full length is skipped.
    if (!ok) {
      out += '?';
      ++i;  // resynchronise on the next byte
      continue;
    }
    int mapped = FromUnicode(c);
    out += mapped < 0 ? '?' : static_cast<char>(mapped);
    i += len;
  }
  return out;
}

char Cp1251Lower(char ch) {
  auto b = static_cast<unsigned char>(ch);
  if (b >= 'A' && b <= 'Z') return static_cast<char>(b + 0x20);
  if (b >= 0xC0 && b <= 0xDF) return static_cast<char>(b + 0x20);
  // These pairs have no common distance: 0x80 to 0x90 is 0x10, but 0xA3 to 0xBC is 0x19.
  switch (b) {
    case 0x80: return static_cast<char>(0x90);
    case 0x81: return static_cast<char>(0x83);
    case 0x8A: return static_cast<char>(0x9A);
    case 0x8C: return static_cast<char>(0x9C);
    case 0x8D: return static_cast<char>(0x9D);
    case 0x8E: return static_cast<char>(0x9E);
    case 0x8F: return static_cast<char>(0x9F);
    case 0xA1: return static_cast<char>(0xA2);
    case 0xA3: return static_cast<char>(0xBC);
    case 0xA5: return static_cast<char>(0xB4);
    case 0xA8: return static_cast<char>(0xB8);
    case 0xAA: return static_cast<char>(0xBA);
    case 0xAF: return static_cast<char>(0xBF);
    case 0xB2: return static_cast<char>(0xB3);
    case 0xBD: return static_cast<char>(0xBE);
    default: return ch;
  }
}

std::string Cp1251Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Cp1251Lower(c);
  return out;
}

std::string Text(std::string_view utf8) { return Utf8ToCp1251(utf8); }

}  // namespace core
