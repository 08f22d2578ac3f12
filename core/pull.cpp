/*
 * Resolves an operand from three sources in turn: the data link, the default, then the arrived
 * value. A link that yields Break falls through to the next source. The arrived value is consumed
 * only when it is the source used.
 */
#include "core/pull.h"

namespace core {

namespace {
// Step 1: a set data link that does not yield Break. Returns true with result.
bool PullThrough(const Link& data, Value& result) {
  if (!data) return false;
  result = PullValue(data);
  return !result.IsBreak();
}

// The record becomes its successor, or NULL at the end of the chain, so the next pull on it reads
// the following value.
void Consume(Value& arrived) {
  Value next = arrived.next ? *arrived.next : Value{};
  arrived = next;
}
}  // namespace

std::int32_t PullInteger(Value& arrived, const Link& data, std::int32_t def) {
  Value pulled;
  if (PullThrough(data, pulled)) return ValueToInteger(pulled);
  // Zero counts as no default: an arrived 7 is returned with def 0, but stays unconsumed with def
  // 5.
  if (def != 0) return def;
  if (!arrived.IsNull()) {
    std::int32_t r = ValueToInteger(arrived);
    Consume(arrived);
    return r;
  }
  return 0;
}

std::string PullString(Value& arrived, const Link& data, const std::string& def) {
  Value pulled;
  if (PullThrough(data, pulled)) return ValueToString(pulled);
  if (!def.empty()) return def;
  if (!arrived.IsNull()) {
    std::string r = ValueToString(arrived);
    Consume(arrived);
    return r;
  }
  return {};
}

double PullReal(Value& arrived, const Link& data, double def) {
  Value pulled;
  if (PullThrough(data, pulled)) return ValueToReal(pulled);
  if (def != 0) return def;
  if (!arrived.IsNull()) {
    double r = ValueToReal(arrived);
    Consume(arrived);
    return r;
  }
  return 0.0;
}

Value PullValue(Value& arrived, const Link& data, const Value& def) {
  Value pulled;
  if (PullThrough(data, pulled)) return pulled;
  if (!def.IsNull()) return def;
  if (!arrived.IsNull()) {
    Value r = arrived;
    Consume(arrived);
    return r;
  }
  return {};
}

}  // namespace core
