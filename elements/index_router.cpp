/*
 * Pulls a channel number, then a payload, and fires the channel with that number.
 */
#include "elements/index_router.h"

#include <algorithm>

#include "core/pull.h"

namespace elements {

IndexRouter::IndexRouter(Settings s) : settings(std::move(s)) {
  Channel.resize(static_cast<std::size_t>(std::max(settings.ChannelCount, 0)));
}

void IndexRouter::Route(core::Value& value, std::uint16_t) {
  std::int32_t number = core::PullInteger(value, IndexIn, 0);
  core::Value payload = core::PullValue(value, PayloadIn, settings.PayloadDefault);
  // The constructor sizes Channel, so if ChannelCount alone later goes from 2 to 5, number 3 is
  // still rejected.
  std::int64_t count = std::min<std::int64_t>(settings.ChannelCount, static_cast<std::int64_t>(Channel.size()));
  if (number < 0 || number >= count) return;
  value = std::move(payload);
  core::HandOver(value, Channel[static_cast<std::size_t>(number)]);
}

}  // namespace elements
