// Reads lamp-state.txt next to itself by the readers' rule, as another
// Windows program would, and prints one line: "running on <since>",
// "not running off <since>", ..., or "error <cause>" (exit code 1).

#include <cstdio>

#include "platform/win32/win32_lamp_state.h"
#include "platform/win32/win32_profiles.h"

int main() {
  platform::LampState state;
  const platform::Status status = platform::win32::ReadLampState(platform::win32::ExeFolder(), state);
  if (!status.ok()) {
    std::printf("error %s\n", status.ToString().c_str());
    return 1;
  }
  std::printf("%s %s %s\n", state.running ? "running" : "not running", state.on ? "on" : "off",
              state.since.c_str());
  return 0;
}
