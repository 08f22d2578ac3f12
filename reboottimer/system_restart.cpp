/*
 * Asks the installed platform for a restart, holding the shutdown privilege only around the
 * request.
 */
#include "reboottimer/system_restart.h"

#include "platform/platform.h"

namespace reboottimer {

void SystemRestart::Reboot(core::Value&, std::uint16_t) {
  platform::Restart& system = platform::System();
  system.SetPrivilegeState("SeShutdownPrivilege", true);
  // The flags are 2, or 2 | 4 = 6 with Force.
  system.RequestRestart(kReboot | (settings.Force ? kForce : 0u));
  system.SetPrivilegeState("SeShutdownPrivilege", false);
}

}  // namespace reboottimer
