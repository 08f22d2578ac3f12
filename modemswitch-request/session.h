#pragma once
// One command's session: the system it asks, the options, the language, the
// folder and the request file, and what the command itself wrote (to know
// its own request again at a take-back). The steps every verb shares stand
// here: the folder's check, the folder's lock, the lamp's read, and the
// failures they tell.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "modemswitch-request/command_line.h"
#include "modemswitch-request/exit_code.h"
#include "modemswitch-request/request_file.h"
#include "modemswitch-request/request_system.h"

namespace request_tool {

// A step's result: nothing when the command goes on, else how it ends (a
// failure already told).
using Step = std::optional<ExitCode>;

struct Session {
  Session(RequestSystem& system, const Options& options);

  RequestSystem& sys;
  const Options& options;
  const bool russian;
  const std::string folder;  // absolute, ending in the separator
  const std::string path;    // the request file
  // Set by the write of this command's own request.
  bool mine = false;
  std::string identity;  // the file as the write left it; "" when not known
  // With --wait: when the waiting ends.
  std::chrono::steady_clock::time_point deadline{};

  // on: the lamp asked on; off: off.
  bool Wanted() const { return options.verb == Options::Verb::On; }
  std::string Cause(const platform::Status& status) const;
  // The end of a failure's message: whether something was written.
  std::string NotWritten() const;
  void Out(const std::string& sentence) const { sys.Out(sentence + "\n"); }
  void Err(const std::string& sentence) const { sys.Err(sentence + "\n"); }

  Step CheckFolder();
  // The folder's lock, waited for while another tool holds it; null with the
  // failure told, opening first and consequence last.
  std::unique_ptr<RequestSystem::Lock> LockOrSay(const std::string& consequence, const std::string& opening = {});
  // The lock before a request is written. Without it no request is
  // written: two tools could then both find none pending and both write one.
  std::unique_ptr<RequestSystem::Lock> LockToWrite();
  Step ReadLamp(LampLook& lamp);

  ExitCode NotReadable(const FileLook& look);
  ExitCode KeepsChanging();
  ExitCode NotRunning();
};

}  // namespace request_tool
