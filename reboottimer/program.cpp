/*
 * Runs CountdownScheme through the shared program runner and passes back its exit code.
 */
#include "reboottimer/program.h"

#include "elements/program.h"
#include "reboottimer/countdown_scheme.h"

namespace reboottimer {

int RunRebootTimer(int argc, const char* const* argv) { return elements::RunProgram<CountdownScheme>(argc, argv); }

}  // namespace reboottimer
