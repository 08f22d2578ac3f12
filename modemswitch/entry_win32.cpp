// modemswitch on Windows: a GUI-subsystem program on raw Win32 (windows and
// controls, the COM port, the profile functions on INI files next to the
// .exe, the lamp state file held there for the whole life of the process).
// The C runtime hands over the command line as argv, quotes removed.
//
// While the service modemswitchd.exe holds the folder, this program says so
// in a message box and on standard error, writes nothing and ends with exit
// code 4, as on Linux.

#include <windows.h>

#include <string>

#include "core/cp1251.h"
#include "modemswitch/program.h"
#include "platform/win32/win32_files.h"
#include "platform/win32/win32_folder_claim.h"
#include "platform/win32/win32_lamp_state.h"
#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_profiles.h"
#include "platform/win32/win32_text.h"

int main(int argc, char** argv) {
  using namespace platform::win32;
  // Held until the process ends: a reader sees "not running" only once the
  // process is gone. A file that cannot be held is reported by the first
  // publication, once, and the program runs without; a second
  // modemswitch.exe on the folder runs on so, as it always has.
  Win32LampStatePublisher lampState;
  const std::string folder = ExeFolder();
  const platform::Status held = lampState.Open(FromUtf8(folder));
  const bool infoOnly = argc > 1 && std::string(argv[1]) == "/ih";
  const auto services = InstallWin32Platform();
  if (!infoOnly && HeldByAnother(held) && HolderOf(folder) == "modemswitchd") {
    const platform::Text text = FolderHeldText(Claimant::Window, "modemswitchd");
    const std::string said = platform::Say(false, text, {{"folder", folder}});
    WriteAll(GetStdHandle(STD_ERROR_HANDLE), "modemswitch: " + said + "\r\n");
    services->ui.ShowMessage(core::Text(platform::Say(true, text, {{"folder", folder}})), "modemswitch");
    return 4;
  }
  platform::Services withLampState = platform::Installed();
  withLampState.lampState = &lampState;
  platform::Install(withLampState);
  return modemswitch::RunModemSwitch(argc, argv);
}
