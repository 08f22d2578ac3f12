#pragma once
// The modemswitch program on whatever platform is installed: the "/ih" switch,
// building the main scheme, start-up, the message loop and tear-down.

namespace modemswitch {

// Returns the process exit code.
int RunModemSwitch(int argc, const char* const* argv);

}  // namespace modemswitch
