#include "core/value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace core {

namespace {
const char* const kKindNames[kValueKindCount] = {
    "NULL",  "Integer", "String", "Data",  "Combo", "StrList", "Icon",    "Real",
    "Color", "Script",  "Stream", "Bitmap", "Wave", "Array",   "ComboEx", "Font",
    "Matrix", "Jpeg",   "Menu",   "Code",  "Object", "Type",   "Break"};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The power of ten of the leading non-zero digit of "INT.FRAC" (an "eEXP"
// after it already read into exponent): "123.4" 2, "0.05" -2.
std::int64_t DecimalMagnitude(const std::string& digits, std::int32_t exponent) {
  const std::size_t end = std::min(digits.find('e'), digits.size());
  const std::size_t dot = std::min(digits.find('.'), end);
  const std::size_t first = digits.find_first_of("123456789");
  if (first == std::string::npos || first >= end) return 0;
  const auto lead = first < dot ? static_cast<std::int64_t>(dot - first - 1) : -static_cast<std::int64_t>(first - dot);
  return lead + exponent;
}
}  // namespace

const char* KindName(ValueKind kind) {
  auto n = static_cast<unsigned>(kind);
  return n < kValueKindCount ? kKindNames[n] : "";
}

Value::Value(const Value& other)
    : kind(other.kind), integer(other.integer), text(other.text), real(other.real), next(other.next) {}

Value& Value::operator=(const Value& other) {
  if (this != &other) {
    kind = other.kind;
    integer = other.integer;
    text = other.text;
    real = other.real;
    next = other.next;
    handOver = {};
  }
  return *this;
}

Value Value::Integer(std::int32_t v) {
  Value r;
  r.kind = ValueKind::Integer;
  r.integer = v;
  return r;
}
Value Value::String(std::string v) {
  Value r;
  r.kind = ValueKind::String;
  r.text = std::move(v);
  return r;
}
Value Value::Real(double v) {
  Value r;
  r.kind = ValueKind::Real;
  r.real = v;
  return r;
}
Value Value::Break() { return OfKind(ValueKind::Break); }
Value Value::OfKind(ValueKind kind) {
  Value r;
  r.kind = kind;
  return r;
}

std::int32_t TextToInteger(const std::string& text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  std::uint32_t n = 0;  // unsigned arithmetic wraps around modulo 2^32
  for (; i < text.size() && IsDigit(text[i]); ++i) n = n * 10u + static_cast<std::uint32_t>(text[i] - '0');
  if (negative) n = 0u - n;
  return static_cast<std::int32_t>(n);
}

std::int32_t RealToInteger(double r) {
  if (std::isnan(r)) return 0;
  // A real beyond the 32-bit range gives the nearest end of it: a pulse of
  // ten billion seconds means "a very long one", never a short one wrapped
  // around.
  if (r >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (r <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(std::nearbyint(r));  // default rounding: nearest, ties to even
}

std::string RealToText(double r) {
  if (r == 0) r = 0;  // no "-0"
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", r);
  return buf;
}

double TextToReal(const std::string& text) {
  if (text.empty()) return 0.0;
  std::size_t i = 0;
  bool negative = false;
  if (text[0] == '-') {
    negative = true;
    i = 1;
  }
  std::string digits;  // "INT.FRAC", then "eEXP"
  bool inFraction = false;
  bool anyDigit = false;
  std::int32_t exponent = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (IsDigit(c)) {
      digits += c;
      anyDigit = true;
    } else if (c == '.') {
      if (inFraction) break;
      inFraction = true;
      digits += '.';
    } else if (c == 'e' || c == 'E') {
      exponent = TextToInteger(text.substr(i + 1));
      break;
    }
    // every other character is skipped
  }
  if (!anyDigit) return 0.0;
  if (digits.front() == '.') digits.insert(digits.begin(), '0');
  if (exponent != 0) digits += "e" + std::to_string(exponent);
  double value = 0.0;
  auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  (void)ptr;
  if (ec == std::errc::result_out_of_range) {
    // Overflow or underflow (from_chars leaves value alone): which one is
    // told by the decimal magnitude, as a long run of digits overflows
    // without any exponent. An overflow gives the largest finite real, so
    // that any text is a number a formula can still compute with.
    value = DecimalMagnitude(digits, exponent) > 0 ? std::numeric_limits<double>::max() : 0.0;
  }
  if (value == 0) return 0.0;
  return negative ? -value : value;
}

std::int32_t ValueToInteger(const Value& v) {
  switch (v.kind) {
    case ValueKind::Integer: return v.integer;
    case ValueKind::String: return TextToInteger(v.text);
    case ValueKind::Real: return RealToInteger(v.real);
    default: return 0;
  }
}

std::string ValueToString(const Value& v) {
  switch (v.kind) {
    case ValueKind::String: return v.text;
    case ValueKind::Integer: return std::to_string(v.integer);
    case ValueKind::Real: return RealToText(v.real);
    default: return {};
  }
}

double ValueToReal(const Value& v) {
  switch (v.kind) {
    case ValueKind::Real: return v.real;
    case ValueKind::Integer: return static_cast<double>(v.integer);
    case ValueKind::String: return TextToReal(v.text);
    default: return 0.0;
  }
}

}  // namespace core
