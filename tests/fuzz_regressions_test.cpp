// Faults the fuzz targets (fuzz/) found, kept as unit tests. Each crashing
// input is also kept in fuzz/corpus/<target>/ under a "regression-" name.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>

#include "core/value.h"

namespace {

// A number beyond the range of a double overflows to the largest finite
// double and below it underflows to 0 by its magnitude, whatever the sign of
// its exponent: a long run of digits without an exponent once read as 0.
TEST(FuzzRegressions, TextToRealOverflowsByMagnitude) {
  const double inf = DBL_MAX;
  struct Case {
    std::string text;
    double want;
  } cases[] = {
      {std::string(400, '1'), inf},
      {"-" + std::string(500, '9') + "e-100", -inf},
      {std::string(310, '1') + ".5", inf},
      {"0." + std::string(400, '0') + "1", 0.0},
      {"0." + std::string(400, '0') + "1e300", 1e-101},
      {"1" + std::string(400, '0') + "e-800", 0.0},
      {"1e999", inf},
      {"1e-999", 0.0},
      {std::string(300, '1') + "e-10", 1.1111111111111111e289},
  };
  for (const Case& c : cases) {
    const double got = core::TextToReal(c.text);
    if (std::fabs(c.want) == DBL_MAX) {
      EXPECT_EQ(got, c.want) << c.text.substr(0, 40);
    } else {
      EXPECT_DOUBLE_EQ(got, c.want) << c.text.substr(0, 40);
    }
    EXPECT_EQ(core::ValueToReal(core::Value::String(c.text)), got);
  }
}

}  // namespace
