#pragma once
// modemswitch-web's command line: one table of options for parsing and for
// the help.

#include <optional>
#include <string>
#include <vector>

namespace web {

// Exit codes; the manual page lists them.
enum ExitCode : int {
  kExitOk = 0,                // stopped by a signal; a password or token stored
  kExitInternal = 1,          // something the program did not expect
  kExitBadArguments = 2,      // unknown option, bad value on the command line
  kExitBadConfiguration = 3,  // no folder; web.ini bad, unsafe or unreadable; another address without a password
  kExitCannotListen = 4,      // the address is taken or refused; the certificate or key cannot be used
};

struct CommandLine {
  enum class Action { Run, SetPassword, NewToken, Help, Version };
  Action action = Action::Run;
  std::optional<std::string> folder;
  std::optional<std::string> listen;
};

struct ParsedCommandLine {
  bool ok = false;
  CommandLine line;
  std::string error;  // a whole sentence in the chosen language
};

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args, bool russian);
std::string HelpText(bool russian);

}  // namespace web
