#pragma once
// Code page 1251 (Windows Cyrillic), the encoding of every text inside the
// model and in the INI files. UTF-8 is used only at the toolkit boundary.

#include <string>
#include <string_view>

namespace core {

// Each byte to its character; all 256 bytes are mapped (0x98 to U+0098, as
// Windows does).
std::string Cp1251ToUtf8(std::string_view cp1251);
// Characters outside the code page, and malformed UTF-8, become "?".
std::string Utf8ToCp1251(std::string_view utf8);
// One character at a time: the character of a byte, and the byte of a
// character or -1 where the code page has none.
char32_t Cp1251ToUnicode(unsigned char byte);
int UnicodeToCp1251(char32_t c);
// The code page's ANSI lower-casing: A-Z, the Cyrillic capitals and the
// capitals of the 0x80-0xBF range.
char Cp1251Lower(char c);
std::string Cp1251Lower(std::string_view text);

// Russian literals are written in UTF-8 in the sources and converted where
// the scheme is built: Text(u8"Сброс").
std::string Text(std::string_view utf8);
inline std::string Text(std::u8string_view utf8) {
  return Utf8ToCp1251(std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size()));
}

}  // namespace core
