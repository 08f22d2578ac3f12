#pragma once
// JSON text for the programs that write it (the MQTT bridge's records, the
// web page's API): string literals made safe here, the rest by the caller.

#include <string>
#include <string_view>

namespace platform {

// A JSON string literal (quotes included); bytes that are not valid UTF-8
// become U+FFFD, so the record stays valid JSON whatever the file held.
std::string JsonString(std::string_view text);

}  // namespace platform
