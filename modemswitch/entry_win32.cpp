// modemswitch on Windows: a GUI-subsystem program on raw Win32 (windows and
// controls, the COM port, the profile functions on INI files next to the
// .exe). The C runtime hands over the command line as argv, quotes removed.

#include "modemswitch/program.h"
#include "platform/win32/win32_platform.h"

int main(int argc, char** argv) {
  const auto services = platform::win32::InstallWin32Platform();
  return modemswitch::RunModemSwitch(argc, argv);
}
