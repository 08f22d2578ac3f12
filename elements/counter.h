#pragma once
// Counter: a wrapping counter. Advance steps the value by Increment (up, or
// down with CountDown); a value that passes High (up) becomes Low, one that
// passes Low (down) becomes High. The new value is handed over to Counted as
// an Integer. Rewind puts the value back to Low (up) or High (down) and
// reports nothing. Current answers with the value as an Integer.
//
// The step is computed without overflow and the comparison made on the exact
// result; a result outside the 32-bit range that is not wrapped (only with a
// negative Increment) wraps around modulo 2^32.

#include <cstdint>

#include "core/element.h"
#include "core/link.h"
#include "core/value.h"

namespace elements {

class Counter : public core::Element {
 public:
  struct Settings {
    std::int32_t Low = 0;
    std::int32_t High = 100;
    std::int32_t Increment = 1;
    bool CountDown = false;
    std::int32_t Initial = 0;
  };
  Counter() : Counter(Settings{}) {}
  explicit Counter(Settings s) : settings(s), value_(s.Initial) {}

  void Advance(core::Value& value, std::uint16_t index);
  void Rewind(core::Value& value, std::uint16_t index);
  // Readable point.
  void Current(core::Value& value, std::uint16_t index);

  Settings settings;
  core::Link Counted;

 private:
  std::int32_t value_;
};

}  // namespace elements
