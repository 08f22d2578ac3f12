#pragma once
// Reading a small file whole on Windows: the one loop of ReadFile calls that
// every whole-file read of the backend and of the tools goes through, shaped
// as its POSIX counterpart (platform::files::ReadWhole).

#include <cstddef>
#include <limits>
#include <string>

#include "platform/status.h"

namespace platform::win32 {

// Appends the content of the open file handle (a HANDLE with read access),
// from its start, to out; at most limit bytes, so a longer file gives its
// first limit bytes. Each read names its offset, so the handle's own file
// pointer does not matter. A refused read gives "read <path>" with the
// system's cause, and out holds what came before it.
Status ReadWhole(void* handle, const std::string& path, std::string& out,
                 std::size_t limit = std::numeric_limits<std::size_t>::max());

}  // namespace platform::win32
