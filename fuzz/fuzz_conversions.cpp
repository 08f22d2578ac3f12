// Fuzzes the value conversions of the element model: the input bytes as a
// text, and its leading bytes as an integer, a 64-bit integer and a real.
//
// Properties checked:
// - TextToInteger agrees with a reference reading (optional sign, leading
//   digits, modulo 2^32); TextToReal never gives NaN nor an infinity, agrees
//   with strtod on plain decimal numbers (an overflow is the largest finite
//   real) and is odd in a leading "-";
// - RealToInteger: 0 for NaN, nearest with ties to even inside the 32-bit
//   range, the nearest end of the range beyond it (infinities too), odd
//   inside the range, never decreasing;
// - round trips through text: integers exactly, 64-bit integers wrapped,
//   reals to what strtod reads from their text;
// - ValueToInteger/ValueToString/ValueToReal over every kind: only Integer,
//   String and Real carry a value, each as the plain conversion says.

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/value.h"
#include "fuzz/fuzz_check.h"

using core::Value;
using core::ValueKind;

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::int32_t ReferenceInteger(const std::string& s) {
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  std::uint64_t n = 0;
  for (; i < s.size() && IsDigit(s[i]); ++i) n = (n * 10 + static_cast<unsigned>(s[i] - '0')) % 4294967296ull;
  std::uint32_t r = static_cast<std::uint32_t>(n);
  if (negative) r = 0u - r;
  return static_cast<std::int32_t>(r);
}

// -?D+(.D*)?([eE][+-]?D{1,9})? with at most 9 exponent digits: a number both
// readings must agree on.
bool PlainDecimal(const std::string& s) {
  std::size_t i = 0;
  if (i < s.size() && s[i] == '-') ++i;
  std::size_t d = i;
  while (i < s.size() && IsDigit(s[i])) ++i;
  if (i == d) return false;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t e = i;
    while (i < s.size() && IsDigit(s[i])) ++i;
    if (i == e || i - e > 9) return false;
  }
  return i == s.size();
}

// TextToReal of a plain decimal against strtod: equal, except that a result
// below the normal range may read as 0 and an overflow reads as the largest
// finite real.
void CheckAgainstStrtod(const std::string& s) {
  const double got = core::TextToReal(s);
  errno = 0;
  const double want = std::strtod(s.c_str(), nullptr);
  if (std::fabs(want) < DBL_MIN) {
    FUZZ_CHECK(got == want || got == 0.0);
  } else if (std::isinf(want)) {
    FUZZ_CHECK(got == std::copysign(DBL_MAX, want));  // an overflow stays finite
  } else {
    FUZZ_CHECK(got == want);
  }
}

std::int32_t Wrap(std::int64_t m) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(m)); }
std::int32_t Clamp(std::int64_t m) {
  return m > INT32_MAX ? INT32_MAX : m < INT32_MIN ? INT32_MIN : static_cast<std::int32_t>(m);
}

void CheckKinds(const Value& carrier, unsigned kindByte) {
  for (unsigned k = 0; k < 24; ++k) {
    Value v = carrier;
    v.kind = static_cast<ValueKind>(k == 23 ? kindByte : k);
    switch (v.kind) {
      case ValueKind::Integer:
        FUZZ_CHECK(core::ValueToInteger(v) == v.integer);
        FUZZ_CHECK(core::ValueToString(v) == std::to_string(v.integer));
        FUZZ_CHECK(core::ValueToReal(v) == static_cast<double>(v.integer));
        break;
      case ValueKind::String:
        FUZZ_CHECK(core::ValueToInteger(v) == core::TextToInteger(v.text));
        FUZZ_CHECK(core::ValueToString(v) == v.text);
        {
          const double r = core::ValueToReal(v);
          const double t = core::TextToReal(v.text);
          FUZZ_CHECK(r == t || (std::isnan(r) && std::isnan(t)));
        }
        break;
      case ValueKind::Real:
        FUZZ_CHECK(core::ValueToInteger(v) == core::RealToInteger(v.real));
        FUZZ_CHECK(core::ValueToString(v) == core::RealToText(v.real));
        {
          const double r = core::ValueToReal(v);
          FUZZ_CHECK(std::memcmp(&r, &v.real, sizeof r) == 0);
        }
        break;
      default:
        FUZZ_CHECK(core::ValueToInteger(v) == 0);
        FUZZ_CHECK(core::ValueToString(v).empty());
        FUZZ_CHECK(core::ValueToReal(v) == 0.0);
        break;
    }
    FUZZ_CHECK(core::KindName(v.kind) != nullptr);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::uint8_t raw[8] = {};
  std::memcpy(raw, data, size < 8 ? size : 8);
  std::int32_t n;
  std::int64_t m;
  double d;
  std::memcpy(&n, raw, sizeof n);
  std::memcpy(&m, raw, sizeof m);
  std::memcpy(&d, raw, sizeof d);

  // ---- texts
  FUZZ_CHECK(core::TextToInteger(text) == ReferenceInteger(text));
  const double real = core::TextToReal(text);
  FUZZ_CHECK(std::isfinite(real));
  if (text.empty() || text[0] != '-') {
    const double negated = core::TextToReal("-" + text);
    FUZZ_CHECK(negated == -real);
  }
  if (PlainDecimal(text)) CheckAgainstStrtod(text);

  // ---- integers through text
  FUZZ_CHECK(core::TextToInteger(std::to_string(n)) == n);
  FUZZ_CHECK(core::TextToInteger("000" + std::to_string(n >= 0 ? n : 0)) == (n >= 0 ? n : 0));
  FUZZ_CHECK(core::TextToInteger(std::to_string(m)) == Wrap(m));
  if (m >= 0) FUZZ_CHECK(core::TextToInteger("+" + std::to_string(m)) == Wrap(m));
  FUZZ_CHECK(core::TextToInteger(std::to_string(n) + text) == core::TextToInteger(std::to_string(n) + text.substr(0, text.find_first_not_of("0123456789"))));
  FUZZ_CHECK(core::TextToReal(std::to_string(n)) == static_cast<double>(n));
  FUZZ_CHECK(core::ValueToInteger(Value::String(std::to_string(n))) == n);
  FUZZ_CHECK(core::ValueToString(Value::Integer(n)) == std::to_string(n));
  FUZZ_CHECK(core::ValueToReal(Value::Integer(n)) == static_cast<double>(n));
  FUZZ_CHECK(core::RealToInteger(static_cast<double>(n)) == n);
  FUZZ_CHECK(core::ValueToInteger(Value::Real(static_cast<double>(n))) == n);
  if (std::fabs(static_cast<double>(m)) < 9.2e18) {
    FUZZ_CHECK(core::RealToInteger(static_cast<double>(m)) == Clamp(static_cast<std::int64_t>(static_cast<double>(m))));
  }
  {
    // Ties go to the even neighbour.
    const std::int32_t k = n / 2;
    if (k > INT32_MIN / 2 + 1 && k < INT32_MAX / 2 - 1) {
      FUZZ_CHECK(core::RealToInteger(2.0 * k + 0.5) == 2 * k);
      FUZZ_CHECK(core::RealToInteger(2.0 * k - 0.5) == 2 * k);
      FUZZ_CHECK(core::RealToInteger(2.0 * k + 1.5) == 2 * k + 2);
    }
  }

  // ---- reals
  const std::int32_t ri = core::RealToInteger(d);
  if (std::isnan(d)) {
    FUZZ_CHECK(ri == 0);
  } else {
    if (d >= 2147483647.0) FUZZ_CHECK(ri == INT32_MAX);
    if (d <= -2147483648.0) FUZZ_CHECK(ri == INT32_MIN);
    if (std::fabs(d) < 2147483647.0) {
      FUZZ_CHECK(ri == static_cast<std::int32_t>(std::nearbyint(d)));
      FUZZ_CHECK(core::RealToInteger(-d) == -ri);
    }
    if (std::fabs(d) < 4503599627370496.0 && d == std::trunc(d)) FUZZ_CHECK(ri == Clamp(static_cast<std::int64_t>(d)));
    // Never wrapped: a larger real never gives a smaller integer.
    FUZZ_CHECK(core::RealToInteger(std::nextafter(d, HUGE_VAL)) >= ri);
    if (d >= 0) FUZZ_CHECK(core::RealToInteger(d + 4294967296.0) == INT32_MAX);
  }
  const std::string dt = core::RealToText(d);
  FUZZ_CHECK(core::ValueToString(Value::Real(d)) == dt);
  FUZZ_CHECK(dt != "-0");
  const double back = core::TextToReal(dt);
  FUZZ_CHECK(!std::isnan(back));
  if (std::isfinite(d)) {
    FUZZ_CHECK(PlainDecimal(dt));
    CheckAgainstStrtod(dt);
    if (std::fabs(d) >= DBL_MIN && std::isfinite(back)) FUZZ_CHECK(std::fabs(back - d) <= 1e-14 * std::fabs(d));
  }

  // ---- every kind
  Value carrier;
  carrier.integer = n;
  carrier.text = text;
  carrier.real = d;
  CheckKinds(carrier, size > 8 ? data[8] : 0u);
  return 0;
}
