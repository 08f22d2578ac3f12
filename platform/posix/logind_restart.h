#pragma once
// The restart service on Linux: asks the login manager (systemd-logind) on
// the system bus to reboot the machine.
//
// What stands for the Windows steps:
// - The shutdown privilege. A Linux process has no right it switches on for
//   itself; whether it may reboot is decided by logind (and polkit) when the
//   request arrives. What a request needs of this process is a connection to
//   the system bus, so SetPrivilegeState("SeShutdownPrivilege", on) opens that
//   connection and reports whether the bus accepted it (within
//   kCallTimeoutUsec), and "off" closes it again, so nothing stays open
//   between two requests. Any other privilege name is not known here:
//   false, and nothing happens (as a failed privilege lookup).
// - The request. Flags carrying the reboot bit (2) call
//   org.freedesktop.login1.Manager.Reboot(false): not interactive, so polkit
//   never asks the user for a password; a caller without the right gets an
//   error back, which is dropped. Force (4) has no counterpart: logind always
//   ends the running programs itself once the reboot begins, whether
//   blocking inhibitors may be overridden it decides on its own from the
//   caller's rights, and RebootWithFlags has no flag for it either. So
//   flags 6 make the very same call as flags 2. Flags
//   without the reboot bit (log off, shut down, power off) ask for nothing:
//   this service only restarts.
//
// The system bus is found as every D-Bus client finds it: the address in
// DBUS_SYSTEM_BUS_ADDRESS, else the well-known socket. Nothing is reported:
// every error is dropped, nothing is printed, no exception leaves. Opening
// the connection and waiting for logind's answer take at most
// kCallTimeoutUsec each; with no logind on the bus the bus itself answers
// at once with an error.

#include <cstdint>
#include <string>

#include "platform/platform.h"

struct sd_bus;

namespace platform::posix {

class LogindRestart : public platform::Restart {
 public:
  static constexpr std::uint64_t kCallTimeoutUsec = 5'000'000;

  LogindRestart() = default;
  ~LogindRestart() override;
  LogindRestart(const LogindRestart&) = delete;
  LogindRestart& operator=(const LogindRestart&) = delete;

  bool SetPrivilegeState(const std::string& privilege, bool on) override;
  // Uses the connection "on" opened; without one, opens a connection for
  // this request alone and closes it afterwards.
  void RequestRestart(unsigned flags) override;

 private:
  void Close();

  sd_bus* bus_ = nullptr;
};

}  // namespace platform::posix
