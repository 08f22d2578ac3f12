// modemswitch on Windows: a GUI-subsystem program on raw Win32 (windows and
// controls, the COM port, the profile functions on INI files next to the
// .exe, the lamp state file held there for the whole life of the process).
// The C runtime hands over the command line as argv, quotes removed.

#include "modemswitch/program.h"
#include "platform/win32/win32_lamp_state.h"
#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_profiles.h"
#include "platform/win32/win32_text.h"

int main(int argc, char** argv) {
  // Held until the process ends: a reader sees "not running" only once the
  // process is gone. A file that cannot be held is reported by the first
  // publication, once, and the program runs without.
  platform::win32::Win32LampStatePublisher lampState;
  lampState.Open(platform::win32::FromUtf8(platform::win32::ExeFolder())).IgnoreError();
  const auto services = platform::win32::InstallWin32Platform();
  platform::Services withLampState = platform::Installed();
  withLampState.lampState = &lampState;
  platform::Install(withLampState);
  return modemswitch::RunModemSwitch(argc, argv);
}
