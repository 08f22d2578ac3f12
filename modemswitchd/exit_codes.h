#pragma once
// modemswitchd's exit codes (also in the manual page and the help).

namespace modemswitchd {

constexpr int kEnded = 0;         // ended by SIGTERM or SIGINT
constexpr int kUnexpected = 1;    // the signals could not be set up
constexpr int kBadArguments = 2;  // bad command line
constexpr int kNoFolder = 3;      // the files folder does not exist and cannot be made, or is no folder
constexpr int kFolderHeld = 4;    // another program (modemswitch or another modemswitchd) holds the folder
// Windows: --install-service and --remove-service.
constexpr int kNotAdministrator = 5;  // without administrator rights
constexpr int kServiceRefused = 6;    // installed already, not installed, or the service manager refused

}  // namespace modemswitchd
