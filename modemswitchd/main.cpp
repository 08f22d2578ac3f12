// modemswitchd on Linux: modemswitch's main scheme as a service without a
// desktop. Controls held in memory, the headless loop on the monotonic
// clock, the signals through a signalfd, and the real serial port, INI files
// and lamp state file in the files folder (~/.config/modemswitch in the
// packaged build, next to the program in a portable one, or --folder DIR).
//
// The jobs stand in files named after them: command_line (the options and
// the help), service_folder (which folder, and the claim on it),
// service_run (the loop), daemon (what the service does in place of a
// person at the window), daemon_log (the log's lines and language). The exit
// codes are in exit_codes.h.

#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "modemswitchd/command_line.h"
#include "modemswitchd/daemon_log.h"
#include "modemswitchd/exit_codes.h"
#include "modemswitchd/service_folder.h"
#include "modemswitchd/service_run.h"
#include "platform/posix/write_all.h"
#include "platform/version.h"

int main(int argc, char** argv) {
  using namespace modemswitchd;
  // A closed log (a journald restart closes it) must not end the service.
  ::signal(SIGPIPE, SIG_IGN);
  const DaemonLog log(platform::RussianLocale(),
                      [](const std::string& line) { platform::posix::WriteAll(STDERR_FILENO, line + "\n"); });

  CommandLine line;
  if (const std::string error = ParseCommandLine({argv + 1, argv + argc}, line, log.Russian()); !error.empty()) {
    log.Line({"Неверная командная строка: {error}. Справка: modemswitchd --help",
              "Bad command line: {error}. See: modemswitchd --help"},
             {{"error", error}});
    return kBadArguments;
  }
  if (line.help) {
    platform::posix::WriteAll(STDOUT_FILENO, Usage(log.Russian()));
    return kEnded;
  }
  if (line.version) {
    platform::posix::WriteAll(STDOUT_FILENO, std::string("modemswitchd ") + platform::kVersion + "\n");
    return kEnded;
  }

  const std::optional<std::string> folder = ChooseFolder(line.folder, log);
  if (!folder) return kNoFolder;
  // Nothing is written before the claim, and nothing after a refusal.
  ServiceLampState lampState(log);
  bool held = false;
  if (!ClaimFolder(lampState, *folder, log, held)) return kFolderHeld;
  return RunService(log, *folder, lampState, held);
}
