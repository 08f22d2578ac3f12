/*
 * Keeps one number that Advance steps, Rewind resets and Current reports.
 */
#include "elements/counter.h"

namespace elements {

void Counter::Advance(core::Value& value, std::uint16_t) {
  // 64 bits keep 2147483647 + 1 comparable with High.
  std::int64_t next = value_;
  if (settings.CountDown) {
    next -= settings.Increment;
    if (next < settings.Low) next = settings.High;
  } else {
    next += settings.Increment;
    // The excess is dropped: with High 100 and Increment 30, 90 becomes Low.
    if (next > settings.High) next = settings.Low;
  }
  value_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(next));
  value = core::Value::Integer(value_);
  core::HandOver(value, Counted);
}

void Counter::Rewind(core::Value&, std::uint16_t) { value_ = settings.CountDown ? settings.High : settings.Low; }

void Counter::Current(core::Value& value, std::uint16_t) { value = core::Value::Integer(value_); }

}  // namespace elements
