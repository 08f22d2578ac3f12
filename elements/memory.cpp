#include "elements/memory.h"

#include "core/pull.h"

namespace elements {

void Memory::Store(core::Value& value, std::uint16_t) {
  stored_ = core::PullValue(value, StoreFrom, core::Value{});
  value = stored_;
  core::HandOver(value, Changed);
}

void Memory::Clear(core::Value& value, std::uint16_t) {
  stored_ = settings.ClearValue;
  value = stored_;
  core::HandOver(value, Changed);
}

void Memory::Stored(core::Value& value, std::uint16_t) { value = stored_; }

}  // namespace elements
