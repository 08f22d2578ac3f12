// modemswitchd on Windows: a console program on the Win32 service loop,
// with the console's control events (Ctrl+C, Ctrl+Break, the console
// closed) as the stop, the Win32 serial port and profile functions, and the
// lamp state file held as modemswitch.exe holds it. The folder is the one
// next to the programs, where modemswitch.exe and modemswitch-request.exe
// look, or --folder DIR.

#include <windows.h>
#include <shellapi.h>

#include "modemswitchd/daemon.h"
#include "modemswitchd/exit_codes.h"
#include "modemswitchd/service_folder.h"
#include "modemswitchd/service_run.h"
#include "modemswitchd/system.h"
#include "modemswitchd/windows_service.h"
#include "platform/headless/headless_ui.h"
#include "platform/win32/win32_files.h"
#include "platform/win32/win32_profiles.h"
#include "platform/win32/win32_serial.h"
#include "platform/win32/win32_service_loop.h"
#include "platform/win32/win32_status.h"
#include "platform/win32/win32_stop_event.h"
#include "platform/win32/win32_text.h"

namespace modemswitchd {

using platform::win32::FromUtf8;
using platform::win32::ToUtf8;

void PrepareProcess() {}

std::vector<std::string> Arguments(int, char**) {
  std::vector<std::string> args;
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  for (int i = 1; argv != nullptr && i < count; ++i) args.push_back(ToUtf8(argv[i]));
  if (argv != nullptr) LocalFree(argv);
  return args;
}

bool RussianLog() { return platform::win32::RussianUserInterface(); }

void WriteOutput(const std::string& text) { platform::win32::WriteText(GetStdHandle(STD_OUTPUT_HANDLE), text); }

void WriteLogLine(const std::string& line) {
  platform::win32::WriteText(GetStdHandle(STD_ERROR_HANDLE), line + "\r\n");
}

std::optional<int> SystemCommand(const CommandLine& line, const DaemonLog& log) {
  if (line.installService) return InstallService(line, log);
  if (line.removeService) return RemoveService(log);
  if (line.service) return RunUnderServiceManager(line, log);
  return std::nullopt;
}

std::optional<std::string> ChooseFolder(const std::optional<std::string>& option, const DaemonLog& log) {
  if (!option) {
    const std::string folder = platform::win32::ExeFolder();
    if (folder.empty()) {
      log.Line({"Папка программы неизвестна: укажите рабочую папку (--folder).",
                "The program's folder is not known: give the files folder (--folder)."});
      return std::nullopt;
    }
    return folder;
  }
  const std::string folder = platform::win32::WithBackslash(platform::win32::AbsolutePath(*option));
  const DWORD attributes = GetFileAttributesW(FromUtf8(folder).c_str());
  DWORD err = 0;
  if (attributes == INVALID_FILE_ATTRIBUTES)
    err = GetLastError();
  else if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
    err = ERROR_DIRECTORY;
  if (err != 0) {
    log.Line({"Папку {folder} нельзя использовать: {cause}.", "The folder {folder} cannot be used: {cause}."},
             {{"folder", folder}, {"cause", log.Cause(static_cast<int>(err))}});
    return std::nullopt;
  }
  return folder;
}

namespace {

// COM n and what the system names behind it, for the log.
PortLook LookAtPort(int number) {
  PortLook look;
  const std::wstring name = L"COM" + std::to_wstring(number);
  look.device = ToUtf8(name);
  wchar_t target[1024];
  const DWORD n = QueryDosDeviceW(name.c_str(), target, sizeof target / sizeof target[0]);
  look.exists = n > 0;
  if (look.exists) look.device += " -> " + ToUtf8(target);
  return look;
}

}  // namespace

int RunService(const DaemonLog& log, const std::string& folder, ServiceLampState& lampState, bool held) {
  platform::win32::StopEvent stop;
  // Under the service manager, its stop; in a console, the console's.
  if (const platform::Status s = stop.Open(!RunningAsService()); !s.ok()) {
    log.Line({"Не удалось настроить остановку по Ctrl+C ({context}: {cause}).",
              "The stop by Ctrl+C cannot be set up ({context}: {cause})."},
             {{"context", s.context()}, {"cause", log.Cause(s)}});
    return kUnexpected;
  }
  platform::win32::Win32ServiceLoop loop;
  platform::headless::HeadlessUi ui;
  platform::win32::Win32Serial serial;
  platform::win32::Win32Profiles profiles(folder);
  platform::Install({.loop = &loop,
                     .ui = &ui,
                     .serial = &serial,
                     .profiles = &profiles,
                     .restart = nullptr,
                     .lampState = held ? &lampState : nullptr});

  DaemonSetup setup;
  setup.folder = folder;
  setup.lookAtPort = LookAtPort;
  {
    Daemon daemon(ui, log, std::move(setup));
    const int watch = loop.Watch(stop.Event(), [&] {
      // The event stays set: the loop ends within this round.
      daemon.Stop(platform::win32::StopEvent::Name(stop.Requested()));
    });
    daemon.Start();
    ServiceRunning(stop);
    loop.Run();
    loop.Unwatch(watch);
  }  // the scheme goes first: the state file says "off", the port closes
  platform::Install({});
  stop.Stopped();
  return kEnded;
}

}  // namespace modemswitchd
