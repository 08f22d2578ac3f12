#pragma once
// A TCP port as the network programs take it on their command lines and in
// their settings files (the MQTT bridge's broker port, the web page's
// listen address).

#include <optional>
#include <string>

namespace platform {

// Decimal digits only, 1 to 65535.
std::optional<int> ParseTcpPort(const std::string& text);

}  // namespace platform
