#pragma once
// Memory: remembers one value.
//
// Store: the remembered value becomes StoreFrom pulled or, with StoreFrom
// unlinked (or answering Break), the arrived value; it is then handed over
// to Changed. Clear: the remembered value becomes ClearValue, handed over to
// Changed. Stored answers with a copy of the remembered value, NULL before
// the first Store.

#include <cstdint>

#include "core/element.h"
#include "core/link.h"
#include "core/value.h"

namespace elements {

class Memory : public core::Element {
 public:
  struct Settings {
    core::Value ClearValue;  // NULL: not set
  };
  explicit Memory(Settings s = {}) : settings(std::move(s)) {}

  void Store(core::Value& value, std::uint16_t index);
  void Clear(core::Value& value, std::uint16_t index);
  // Readable point.
  void Stored(core::Value& value, std::uint16_t index);

  Settings settings;
  core::Link Changed;
  core::Link StoreFrom;  // data point

 private:
  core::Value stored_;
};

}  // namespace elements
