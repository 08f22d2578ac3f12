// modemswitchd: modemswitch's main scheme as a service without a desktop.
// On Linux: controls held in memory, the headless loop on the monotonic
// clock, the signals through a signalfd, and the real serial port, INI files
// and lamp state file in the files folder (~/.config/modemswitch in the
// packaged build, next to the program in a portable one, or --folder DIR).
// On Windows: the same scheme and log, a console program on the Win32
// service loop, stopped by Ctrl+C, Ctrl+Break or the console's close, with
// its files next to the program or in --folder DIR (service_win32.cpp).
//
// The jobs stand in files named after them: command_line (the options and
// the help), service_folder (which folder, and the claim on it),
// service_run (the loop), daemon (what the service does in place of a
// person at the window), daemon_log (the log's lines and language), system
// (what the start does differently on each system). The exit codes are in
// exit_codes.h.

#include <string>
#include <vector>

#include "modemswitchd/command_line.h"
#include "modemswitchd/daemon_log.h"
#include "modemswitchd/exit_codes.h"
#include "modemswitchd/service_folder.h"
#include "modemswitchd/service_run.h"
#include "modemswitchd/system.h"
#include "platform/version.h"

int main(int argc, char** argv) {
  using namespace modemswitchd;
  PrepareProcess();
  const DaemonLog log(RussianLog(), WriteLogLine);

  CommandLine line;
  if (const std::string error = ParseCommandLine(Arguments(argc, argv), line, log.Russian()); !error.empty()) {
    log.Line({"Неверная командная строка: {error}. Справка: modemswitchd --help",
              "Bad command line: {error}. See: modemswitchd --help"},
             {{"error", error}});
    return kBadArguments;
  }
  if (line.help) {
    WriteOutput(Usage(log.Russian()));
    return kEnded;
  }
  if (line.version) {
    WriteOutput(std::string("modemswitchd ") + platform::kVersion + "\n");
    return kEnded;
  }

  if (const std::optional<int> code = SystemCommand(line, log)) return *code;
  return ServeFolder(line.folder, log);
}

namespace modemswitchd {

int ServeFolder(const std::optional<std::string>& option, const DaemonLog& log) {
  const std::optional<std::string> folder = ChooseFolder(option, log);
  if (!folder) return kNoFolder;
  // Nothing is written before the claim, and nothing after a refusal.
  ServiceLampState lampState(log);
  bool held = false;
  if (!ClaimFolder(lampState, *folder, log, held)) return kFolderHeld;
  return RunService(log, *folder, lampState, held);
}

}  // namespace modemswitchd
