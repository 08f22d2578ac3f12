#pragma once
// Hub: the only fan-out of the model. Every input index does the same: fire
// Out0, Out1, ... in index order, each with its own copy of the arrived value,
// skipping empty outputs. Each output's reactions complete before the next
// output fires.

#include <vector>

#include "core/element.h"
#include "core/link.h"
#include "core/value.h"

namespace core {

class Hub : public Element {
 public:
  struct Settings {
    int InCount = 1;  // recorded, no effect
    int OutCount = 1;
  };
  explicit Hub(Settings settings);

  void In(Value& value, std::uint16_t index);

  const int InCount;
  std::vector<Link> Out;  // Out[0] .. Out[OutCount - 1]
};

}  // namespace core
