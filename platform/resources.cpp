#include "platform/resources.h"

namespace platform {

namespace {
const EmbeddedResource* gTable = nullptr;
std::size_t gCount = 0;
}  // namespace

void RegisterResources(const EmbeddedResource* table, std::size_t count) {
  gTable = table;
  gCount = count;
}

const EmbeddedResource* LookupResource(std::string_view name) {
  for (std::size_t i = 0; i < gCount; ++i)
    if (name == gTable[i].name) return &gTable[i];
  return nullptr;
}

}  // namespace platform
