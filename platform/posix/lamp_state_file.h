#pragma once
// Reading modemswitch's lamp state file on Linux. modemswitch holds an
// exclusive flock on the file while it runs; a reader that gets a shared
// lock knows it is not running.

#include <string>

#include "platform/lamp_state.h"
#include "platform/status.h"

namespace platform::posix {

// folder ends in "/". A missing file: ok, not running, off.
platform::Status ReadLampState(const std::string& folder, LampState& out);

}  // namespace platform::posix
