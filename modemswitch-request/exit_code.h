#pragma once
// modemswitch-request's exit codes; the manual page and the README list them.

namespace request_tool {

enum ExitCode : int {
  kDone = 0,            // request written (or pending already); with --wait: the switching happened; status: on
  kInternalError = 1,   // something the tool did not expect
  kBadArguments = 2,    // unknown option, bad --value or --wait text
  kFolderMissing = 3,   // the folder does not exist or is no folder
  kNotWritable = 4,     // the request could not be written into the folder (or no lock could be had)
  kNotReadable = 5,     // the request file or the state file exists but cannot be read
  kNoAnswer = 6,        // --wait: modemswitch did not answer in time
  kLampOff = 7,         // status: the lamp is off
  kNotRunning = 8,      // status, on, off: modemswitch is not running
};

}  // namespace request_tool
