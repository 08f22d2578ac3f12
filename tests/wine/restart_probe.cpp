// The restart path as the restart element takes it: the shutdown right on,
// the request, the right off. Run under Wine only, inside a throwaway prefix,
// with the relay log on; the test reads the calls from that log.
#include <cstdio>

#include "platform/win32/win32_platform.h"

int main() {
  auto installed = platform::win32::InstallWin32Platform();
  std::printf("unknown right %s\n", platform::System().SetPrivilegeState("SeNoSuchPrivilege", true) ? "on" : "refused");
  std::fflush(stdout);
  const bool on = platform::System().SetPrivilegeState("SeShutdownPrivilege", true);
  std::printf("right on %s\n", on ? "ok" : "failed");
  std::fflush(stdout);
  platform::System().RequestRestart(2);
  const bool off = platform::System().SetPrivilegeState("SeShutdownPrivilege", false);
  std::printf("right off %s\n", off ? "ok" : "failed");
  std::fflush(stdout);
  return 0;
}
