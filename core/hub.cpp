/*
 * Fans a value out through FireLink; a negative OutCount yields no outputs.
 */
#include "core/hub.h"

namespace core {

Hub::Hub(Settings settings) : InCount(settings.InCount), Out(settings.OutCount > 0 ? settings.OutCount : 0) {}

void Hub::In(Value& value, std::uint16_t) {
  for (const Link& out : Out) FireLink(out, value);
}

}  // namespace core
