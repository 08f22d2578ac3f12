/*
 * Pins down how core::Value is named, copied and converted to integers, text and reals. The
 * conversion tests are mostly tables: a row holds an input and the exact expected result, and a
 * loop reports the failing row by its note or its text. Text goes through two different scans: the
 * integer scan stops at the first character that does not fit and wraps on overflow, while the
 * real scan skips stray characters and clamps to the finite range. Together the rows fix that
 * conversions yield a number for malformed input instead of failing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/value.h"

using core::Value;
using core::ValueKind;

TEST(ValueTest, KindNamesCoverAllTwentyThreeKinds) {
  // The position in this array is the numeric value of the kind, so reordering the enum breaks the
  // test as surely as renaming a kind does.
  const char* expected[] = {"NULL",   "Integer", "String", "Data",  "Combo",   "StrList", "Icon",  "Real",
                            "Color",  "Script",  "Stream", "Bitmap", "Wave",   "Array",   "ComboEx", "Font",
                            "Matrix", "Jpeg",    "Menu",   "Code",  "Object",  "Type",    "Break"};
  for (int k = 0; k < core::kValueKindCount; ++k)
    EXPECT_STREQ(core::KindName(static_cast<ValueKind>(k)), expected[k]) << "kind " << k;
  // 23 is the first value past the last kind; it must yield an empty string, not a read beyond the
  // name table.
  EXPECT_STREQ(core::KindName(static_cast<ValueKind>(23)), "");
}

TEST(ValueTest, CopiesAreIndependentAndDropThePendingHandOver) {
  Value a = Value::String("abc");
  // The lambda does nothing; it only makes the link non-empty, so that the check on the copy can
  // tell a dropped link from one that was never set.
  a.handOver = core::Link{[](void*, Value&, std::uint16_t) {}, nullptr, 3};
  Value b = a;
  b.text += "d";
  EXPECT_EQ(a.text, "abc");
  EXPECT_EQ(b.text, "abcd");
  EXPECT_FALSE(b.handOver);
  EXPECT_EQ(b.next, nullptr);
}

struct IntegerCase {
  Value in;
  std::int32_t out;
  const char* what;
};

TEST(ConversionTest, ValueToInteger) {
  // Text wraps modulo 2^32 while reals saturate: "4294967297" is 2^32 + 1 and gives 1, but the
  // real 4294967301 gives 2147483647. Twenty nines leave 1661992959 modulo 2^32, which still fits
  // a positive int32. Real ties go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
  const IntegerCase cases[] = {
      {Value::Integer(-7), -7, "integer as is"},
      {Value::String("12ab"), 12, "leading digits"},
      {Value::String(" 5"), 0, "no blanks skipped"},
      {Value::String(""), 0, "empty"},
      {Value::String("+5"), 5, "plus sign"},
      {Value::String("-5"), -5, "minus sign"},
      {Value::String("-"), 0, "lone minus"},
      {Value::String("+"), 0, "lone plus"},
      {Value::String("--5"), 0, "two signs"},
      {Value::String("2147483647"), 2147483647, "max"},
      {Value::String("2147483648"), std::numeric_limits<std::int32_t>::min(), "wraps past max"},
      {Value::String("-2147483648"), std::numeric_limits<std::int32_t>::min(), "min"},
      {Value::String("4294967297"), 1, "wraps twice"},
      {Value::String("99999999999999999999"), static_cast<std::int32_t>(1661992959u), "many digits wrap"},
      {Value::String("12.7"), 12, "text stops at the dot"},
      {Value::Real(2.5), 2, "tie to even down"},
      {Value::Real(3.5), 4, "tie to even up"},
      {Value::Real(-2.5), -2, "negative tie"},
      {Value::Real(2.6), 3, "nearest"},
      {Value::Real(-0.4), 0, "small negative"},
      {Value::Real(2147483646.6), 2147483647, "nearest up to max"},
      {Value::Real(2147483647.5), 2147483647, "just beyond max saturates"},
      {Value::Real(-2147483648.5), std::numeric_limits<std::int32_t>::min(), "just beyond min saturates"},
      {Value::Real(4294967296.0 + 5), 2147483647, "a real beyond the range does not wrap"},
      {Value::Real(1e10), 2147483647, "ten billion"},
      {Value::Real(-1e10), std::numeric_limits<std::int32_t>::min(), "minus ten billion"},
      {Value::Real(std::numeric_limits<double>::max()), 2147483647, "largest real"},
      {Value::Real(std::numeric_limits<double>::infinity()), 2147483647, "infinity"},
      {Value::Real(-std::numeric_limits<double>::infinity()), std::numeric_limits<std::int32_t>::min(),
       "minus infinity"},
      {Value::Real(std::nan("")), 0, "NaN"},
      {Value::Null(), 0, "NULL"},
      {Value::Break(), 0, "Break"},
      {Value::OfKind(ValueKind::Data), 0, "other kind"},
  };
  for (const auto& c : cases) EXPECT_EQ(core::ValueToInteger(c.in), c.out) << c.what;
}

TEST(ConversionTest, ValueToString) {
  EXPECT_EQ(core::ValueToString(Value::String("as is")), "as is");
  EXPECT_EQ(core::ValueToString(Value::Integer(-42)), "-42");
  EXPECT_EQ(core::ValueToString(Value::Integer(std::numeric_limits<std::int32_t>::min())), "-2147483648");
  EXPECT_EQ(core::ValueToString(Value::Real(2.5)), "2.5");
  EXPECT_EQ(core::ValueToString(Value::Real(3)), "3");
  // Negative zero must lose its sign in text.
  EXPECT_EQ(core::ValueToString(Value::Real(-0.0)), "0");
  EXPECT_EQ(core::ValueToString(Value::Null()), "");
  EXPECT_EQ(core::ValueToString(Value::Break()), "");
}

struct RealCase {
  const char* text;
  double out;
};

TEST(ConversionTest, ValueToRealLenientScan) {
  // Stray characters are passed over, so "2,5" reads as 25 and "1 0" as 10, yet a second dot ends
  // the number: "1.2.3" is 1.2. A minus counts only before other characters have been met: "--3"
  // is -3 but "a-3" is 3. An exponent without digits is ignored, so "1e" is 1.
  const RealCase cases[] = {
      {"", 0},          {"5", 5},         {"2.5", 2.5},     {"2,5", 25},       {"1 0", 10},
      {"abc", 0},       {"1e2", 100},     {"1E2", 100},     {"-3", -3},        {"-", 0},
      {".5", 0.5},      {"1e", 1},        {"1.2.3", 1.2},   {"1e-2", 0.01},    {"1e+2", 100},
      {"2e1x5", 20},    {"a-3", 3},       {"--3", -3},      {"1.5e1", 15},     {"0e999999", 0},
      {"1e-999999", 0}, {"00", 0},        {"12abc", 12},    {"3.5", 3.5},      {" 7 ", 7},
      {"1e2147483648", 0},  // the exponent wraps to -2147483648 and underflows
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(core::ValueToReal(Value::String(c.text)), c.out) << '"' << c.text << '"';
  // Overflow gives the largest finite double with the sign of the text, not infinity; the
  // comparison is exact on purpose.
  EXPECT_EQ(core::ValueToReal(Value::String("1e999")), std::numeric_limits<double>::max());
  EXPECT_EQ(core::ValueToReal(Value::String("-1e999")), -std::numeric_limits<double>::max());
  EXPECT_EQ(core::ValueToReal(Value::Integer(-9)), -9.0);
  EXPECT_EQ(core::ValueToReal(Value::Real(1.25)), 1.25);
  EXPECT_EQ(core::ValueToReal(Value::Null()), 0.0);
  EXPECT_EQ(core::ValueToReal(Value::Break()), 0.0);
}

TEST(ConversionTest, RealScanNeverGivesNaN) {
  // The risky inputs pair a zero mantissa with a huge exponent: computed naively, "0e999999" would
  // be zero times infinity, which is NaN.
  const char* awkward[] = {"0e999999", "-0e99999", "e", "-e5", "1e99999e", "..", "-.", "0.0e-99999999", "9e-400"};
  for (const char* t : awkward) EXPECT_FALSE(std::isnan(core::ValueToReal(Value::String(t)))) << t;
  EXPECT_EQ(core::ValueToString(Value::Real(core::ValueToReal(Value::String("-0")))), "0");
}
