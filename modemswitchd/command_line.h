#pragma once
// modemswitchd's command line: the option table, its parsing and the help.

#include <optional>
#include <string>
#include <vector>

namespace modemswitchd {

struct CommandLine {
  bool help = false;
  bool version = false;
  std::optional<std::string> folder;  // --folder DIR, as given
  // Windows only: register the service and start it, stop and remove it,
  // and run as the service (as the service manager starts the program).
  bool installService = false;
  bool removeService = false;
  bool service = false;
};

// Reads the arguments after the program name into line. Returns "" when
// they are good, else the sentence that says why not.
std::string ParseCommandLine(const std::vector<std::string>& args, CommandLine& line, bool russian);

// The text of --help.
std::string Usage(bool russian);

}  // namespace modemswitchd
