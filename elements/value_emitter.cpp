#include "elements/value_emitter.h"

namespace elements {

void ValueEmitter::Trigger(core::Value& value, std::uint16_t) {
  value = ValueSource ? core::PullValue(ValueSource) : settings.Value;
  core::HandOver(value, OnValue);
}

}  // namespace elements
