#pragma once
// The service's run on the files folder it has claimed: the signals, the
// headless loop, the POSIX services installed, the scheme started, and the
// loop until SIGTERM or SIGINT.

#include <string>

#include "modemswitchd/daemon_log.h"
#include "modemswitchd/service_folder.h"

namespace modemswitchd {

// lampState is installed when held. Returns the exit code.
int RunService(const DaemonLog& log, const std::string& folder, ServiceLampState& lampState, bool held);

}  // namespace modemswitchd
