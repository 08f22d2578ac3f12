/*
 * Checks the CP1251 and UTF-8 conversions against iconv byte by byte, then with fixed texts,
 * broken input and lower-casing. Expected bytes are written as escapes where the encoding itself
 * is under test.
 */
#include <gtest/gtest.h>

#include <iconv.h>

#include "core/cp1251.h"

namespace {
// The system's own converter, as the reference for every byte.
std::string IconvToUtf8(const std::string& in) {
  iconv_t cd = iconv_open("UTF-8", "CP1251");
  // Four bytes per input byte is the longest UTF-8 sequence, so the output cannot run out of room;
  // the unused tail is cut off below.
  std::string out(in.size() * 4 + 4, '\0');
  char* src = const_cast<char*>(in.data());
  std::size_t srcLeft = in.size();
  char* dst = out.data();
  std::size_t dstLeft = out.size();
  std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  iconv_close(cd);
  if (r == static_cast<std::size_t>(-1)) return "<error>";
  out.resize(out.size() - dstLeft);
  return out;
}
}  // namespace

TEST(Cp1251Test, EveryByteMatchesTheSystemConverterAndRoundTrips) {
  for (int b = 1; b < 256; ++b) {
    std::string one(1, static_cast<char>(b));
    std::string utf8 = core::Cp1251ToUtf8(one);
    // CP1251 assigns no character to 0x98, so there is no reference to compare with, but the byte
    // must still survive the round trip.
    if (b != 0x98) {
      EXPECT_EQ(utf8, IconvToUtf8(one)) << "byte " << b;
    }
    EXPECT_EQ(core::Utf8ToCp1251(utf8), one) << "byte " << b;
  }
}

TEST(Cp1251Test, TextsOfThePrograms) {
  EXPECT_EQ(core::Text("Сброс"), "\xD1\xE1\xF0\xEE\xF1");
  EXPECT_EQ(core::Text("Ёё№"), "\xA8\xB8\xB9");
  EXPECT_EQ(core::Cp1251ToUtf8(core::Text("Включить")), "Включить");
}

TEST(Cp1251Test, CharactersOutsideTheCodePageAndBrokenUtf8BecomeQuestionMarks) {
  // The literal is split because a hex escape would otherwise swallow the "b" as another digit.
  EXPECT_EQ(core::Utf8ToCp1251("a\xE4\xB8\xAD" "b"), "a?b");        // a CJK character
  EXPECT_EQ(core::Utf8ToCp1251("\xF0\x9F\x98\x80"), "?");          // an emoji
  EXPECT_EQ(core::Utf8ToCp1251("x\xC3"), "x?");                     // cut short
  EXPECT_EQ(core::Utf8ToCp1251("\xFF" "z"), "?z");                  // not UTF-8 at all
  EXPECT_EQ(core::Utf8ToCp1251("\xD0" "A"), "?A");                  // bad continuation
}

TEST(Cp1251Test, AnsiLowerCasing) {
  EXPECT_EQ(core::Cp1251Lower(core::Text("ABC xyz АБВЯ Ёж ЂЃЉЊЌЋЏЎЈҐЄЇІЅ")),
            core::Text("abc xyz абвя ёж ђѓљњќћџўјґєїіѕ"));
  EXPECT_EQ(core::Cp1251Lower(std::string("0#?*")), "0#?*");
}
