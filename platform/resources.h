#pragma once
// Resources built into a program (the icon "ICON0", the bitmap "BITMAP0"):
// the program registers its table once at start-up and a backend looks them
// up by name. A name that is not there gives null, and the caller goes on
// without the resource.

#include <cstddef>
#include <string_view>

namespace platform {

struct EmbeddedResource {
  const char* name;
  const unsigned char* data;
  std::size_t size;
};

void RegisterResources(const EmbeddedResource* table, std::size_t count);
const EmbeddedResource* LookupResource(std::string_view name);

}  // namespace platform
