#pragma once
// The reboottimer program on whatever platform is installed.

namespace reboottimer {

// Returns the process exit code.
int RunRebootTimer(int argc, const char* const* argv);

}  // namespace reboottimer
