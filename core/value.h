#pragma once
// Values that travel along links: a kind byte with an integer, a text, a real,
// the pending hand-over link and the (always empty) chain to the next value.

#include <cstdint>
#include <memory>
#include <string>

#include "core/link.h"

namespace core {

enum class ValueKind : std::uint8_t {
  Null = 0,
  Integer = 1,
  String = 2,
  Data = 3,
  Combo = 4,
  StrList = 5,
  Icon = 6,
  Real = 7,
  Color = 8,
  Script = 9,
  Stream = 10,
  Bitmap = 11,
  Wave = 12,
  Array = 13,
  ComboEx = 14,
  Font = 15,
  Matrix = 16,
  Jpeg = 17,
  Menu = 18,
  Code = 19,
  Object = 20,
  Type = 21,
  Break = 22,
};

inline constexpr int kValueKindCount = 23;

// "NULL", "Integer", ..., "Break"; "" for a number outside the table.
const char* KindName(ValueKind kind);

struct Value {
  ValueKind kind = ValueKind::Null;
  std::int32_t integer = 0;
  std::string text;  // code page 1251 bytes
  double real = 0.0;
  // Set by HandOver: the output the dispatch fires with this value once the
  // current operation has returned. Never copied along with the value.
  Link handOver;
  // Next value of a multi-value. No scheme of this system builds one.
  std::shared_ptr<Value> next;

  Value() = default;
  Value(const Value& other);
  Value& operator=(const Value& other);
  Value(Value&&) noexcept = default;
  Value& operator=(Value&&) noexcept = default;

  static Value Null() { return Value{}; }
  static Value Integer(std::int32_t v);
  static Value String(std::string v);
  static Value Real(double v);
  static Value Break();
  static Value OfKind(ValueKind kind);

  bool IsNull() const { return kind == ValueKind::Null; }
  bool IsBreak() const { return kind == ValueKind::Break; }
};

// Integer as is; String: optional single sign and leading decimal digits,
// 32-bit wrap-around; Real rounded to nearest, ties to even, beyond the
// 32-bit range the nearest end of it, NaN 0; otherwise 0.
std::int32_t ValueToInteger(const Value& v);
// String as is; Integer in decimal; Real in decimal; otherwise "".
std::string ValueToString(const Value& v);
// Real as is; Integer exactly; String by the lenient scan (a number beyond
// the range of a real gives the largest finite real); otherwise 0.
double ValueToReal(const Value& v);

// The conversions on plain data, shared by the elements.
std::int32_t TextToInteger(const std::string& text);
double TextToReal(const std::string& text);
// Nearest, ties to even; out of range (infinities too) the nearest end of
// the 32-bit range; NaN 0.
std::int32_t RealToInteger(double r);
std::string RealToText(double r);

}  // namespace core
