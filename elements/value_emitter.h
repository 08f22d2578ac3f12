#pragma once
// ValueEmitter: emits a stored value. Trigger discards the arrived value; the
// result is ValueSource pulled when that is linked, else Value, and it is
// handed over to OnValue.

#include "core/element.h"
#include "core/link.h"
#include "core/value.h"

namespace elements {

class ValueEmitter : public core::Element {
 public:
  struct Settings {
    core::Value Value;
  };
  explicit ValueEmitter(Settings s) : settings(std::move(s)) {}

  void Trigger(core::Value& value, std::uint16_t index);

  Settings settings;
  core::Link OnValue;
  core::Link ValueSource;  // data point
};

}  // namespace elements
