#include "modemswitch/program.h"

#include "elements/program.h"
#include "modemswitch/main_scheme.h"
#include "modemswitch/start_state.h"

namespace modemswitch {

int RunModemSwitch(int argc, const char* const* argv) {
  return elements::RunProgram<MainScheme>(argc, argv, &RestoreStartState);
}

}  // namespace modemswitch
