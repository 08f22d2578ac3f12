#pragma once
// The service's files folder: which one (--folder, or the rule every
// program of the project follows), and the claim on it, with every refusal
// in the log.

#include <optional>
#include <string>

#include "modemswitchd/daemon_log.h"
#ifdef _WIN32
#include "platform/win32/win32_lamp_state.h"
#else
#include "platform/posix/lamp_state_file.h"
#endif

namespace modemswitchd {

#ifdef _WIN32
using SystemLampState = platform::win32::Win32LampStatePublisher;
#else
using SystemLampState = platform::posix::PosixLampStatePublisher;
#endif

// The lamp state file, named for the service, with its failures in the log.
class ServiceLampState : public SystemLampState {
 public:
  explicit ServiceLampState(const DaemonLog& log) : SystemLampState("modemswitchd"), log_(log) {}
  void Report(const std::string& message) override { log_.Write(message); }

 private:
  const DaemonLog& log_;
};

// The folder, ending in "/" ("\\" on Windows): --folder, which must exist
// and be a folder, or the user's folder, made when it is missing (on
// Windows the folder of the programs). Nothing when it cannot be
// used; the log says why.
std::optional<std::string> ChooseFolder(const std::optional<std::string>& option, const DaemonLog& log);

// Only one program on one folder. False when another program holds it (the
// log says which; nothing was written); true otherwise, with held telling
// whether this service publishes its state.
bool ClaimFolder(ServiceLampState& lampState, const std::string& folder, const DaemonLog& log, bool& held);

}  // namespace modemswitchd
