#pragma once
// What the start of modemswitchd does differently on each system: the
// process's set-up, the arguments in UTF-8, the log's language and where
// the help and the log's lines go (system_posix.cpp, service_win32.cpp).

#include <optional>
#include <string>
#include <vector>

#include "modemswitchd/command_line.h"
#include "modemswitchd/daemon_log.h"

namespace modemswitchd {

// The service on the folder (--folder, or the usual one): chosen, claimed
// and run until the stop. Returns the exit code. (main.cpp)
int ServeFolder(const std::optional<std::string>& folder, const DaemonLog& log);

// What the system does beside serving a folder: on Windows the service's
// installation, removal and run under the service manager. Its exit code,
// or nothing when the command line asks to serve the folder here.
std::optional<int> SystemCommand(const CommandLine& line, const DaemonLog& log);

// POSIX: a closed log (a journald restart closes it) must not end the
// service. Windows: nothing to do.
void PrepareProcess();
// The arguments after the program name, UTF-8 (on Windows from the wide
// command line, so that any folder name survives).
std::vector<std::string> Arguments(int argc, char** argv);
// Russian under a Russian locale (POSIX) or user interface language
// (Windows), as the other tools of the system choose.
bool RussianLog();
// The help and the version on standard output.
void WriteOutput(const std::string& text);
// One line of the log, without its line end, on standard error.
void WriteLogLine(const std::string& line);

}  // namespace modemswitchd
