#pragma once
// modemswitch-request: asks a running modemswitch for a switching through
// its request file "vr.ini" (key "p1" of section "[znah]"), on demand waits
// until modemswitch has done it, and reads the lamp's state from the state
// file modemswitch keeps while it runs ("on", "off", "status").
//
// The tool's files, each one job: command_line (the options and the help),
// request_messages (every sentence), request_system (what the tool needs of
// the system, one implementation per system), request_file (looking at the
// request file, writing it, polling it), session (one command's folder,
// lock and failures), switching (place, decide, take back) and waiting
// (--wait and the take-back at its end).
//
// Another program switches through the same logic with RunCommand: link
// the library request_tool_system (or request_tool_logic with a system of
// its own), and give it the command and a RequestSystem.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "modemswitch-request/command_line.h"
#include "modemswitch-request/exit_code.h"
#include "modemswitch-request/request_system.h"

namespace request_tool {

// Runs the tool with the arguments after the program name; returns the
// exit code. What it says goes to the system's Out and Err.
int Run(const std::vector<std::string>& args, RequestSystem& system);

// Runs one verb as the command line would, after the parsing: options.action
// Request or Where. What it says goes to the system's Out and Err.
ExitCode RunOptions(const Options& options, RequestSystem& system);

// One command as another program gives it.
struct Command {
  Options::Verb verb = Options::Verb::Toggle;
  std::optional<std::string> folder;  // as --folder; nothing: the default folder
  std::optional<std::chrono::milliseconds> wait;  // as --wait: above 0, at most a day
  int value = 1;                                   // as --value: 1 or more
};

struct CommandResult {
  ExitCode code = kInternalError;
  std::string out;  // what the tool would print on standard output (status: "on\n", "off\n", "not running\n")
  std::string err;  // and on standard error; whole sentences, each line ending in "\n"
};

// Runs one command through the tool's logic against system, in the
// system's language, and returns the exit code and the sentences (the
// system's own Out and Err are not used). It returns when the tool would
// exit: at once without a wait, with one after modemswitch's answer or at
// the wait's end, and after at most 10 s more while another tool holds the
// folder's lock. A command that is out of range (a wait of 0 or over a
// day, a value below 1, status with a wait) gives kBadArguments and the
// sentence that says why, as the command line would.
CommandResult RunCommand(const Command& command, RequestSystem& system);

}  // namespace request_tool
