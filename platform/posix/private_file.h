#pragma once
// Settings files that hold a secret (the MQTT bridge's password, the web
// page's password and token hashes) must be private to their owner: a file
// that the group or other users can read is refused, with a sentence that
// says how to make it private.

#include <optional>
#include <string>

namespace platform::posix {

// The refusal for the file at path with the permission bits modeBits, or
// nothing when neither the group nor others can read it.
std::optional<std::string> ReadableByOthers(const std::string& path, unsigned modeBits, bool russian);

}  // namespace platform::posix
