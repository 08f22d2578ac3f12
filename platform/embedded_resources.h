#pragma once
// The resource table of the program being linked. The build generates its
// definition from the program's resource files (embed_resources() in
// cmake/EmbedResources.cmake); the entry registers it with
//   platform::RegisterResources(kEmbeddedResources, kEmbeddedResourceCount);
// A program built without that step has no definition and does not link.

#include <cstddef>

#include "platform/resources.h"

extern const platform::EmbeddedResource kEmbeddedResources[];
extern const std::size_t kEmbeddedResourceCount;
