#pragma once
// IndexRouter: fires one of its channels, chosen by number.
//
// Route: the channel number is IndexIn pulled as an integer or, with IndexIn
// unlinked, the arrived value as an integer (which consumes it). The value
// passed on is PayloadIn pulled, else PayloadDefault when it is not NULL,
// else what is left of the arrived value. A number from 0 to ChannelCount - 1
// hands the value over to that channel; any other number does nothing.

#include <cstdint>
#include <vector>

#include "core/element.h"
#include "core/link.h"
#include "core/value.h"

namespace elements {

class IndexRouter : public core::Element {
 public:
  struct Settings {
    int ChannelCount = 2;  // below 0 counts as 0
    core::Value PayloadDefault;  // NULL: not set
  };
  IndexRouter() : IndexRouter(Settings{}) {}
  explicit IndexRouter(Settings s);

  void Route(core::Value& value, std::uint16_t index);

  Settings settings;
  std::vector<core::Link> Channel;  // Channel[0] .. Channel[ChannelCount - 1]
  core::Link IndexIn;    // data point
  core::Link PayloadIn;  // data point
};

}  // namespace elements
