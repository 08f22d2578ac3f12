// reboottimer on Windows: a GUI-subsystem program on raw Win32; the restart
// is asked of the system with ExitWindowsEx under the shutdown right. The C
// runtime hands over the command line as argv, quotes removed.

#include "platform/win32/win32_platform.h"
#include "reboottimer/program.h"

int main(int argc, char** argv) {
  const auto services = platform::win32::InstallWin32Platform();
  return reboottimer::RunRebootTimer(argc, argv);
}
