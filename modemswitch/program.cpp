#include "modemswitch/program.h"

#include <cstdio>

#include "elements/program.h"
#include "modemswitch/main_scheme.h"

namespace modemswitch {

namespace {

// The off half of a switching checks no write, so the window shows nothing
// when "ATH\r" does not reach the modem (an adapter pulled out): every write
// that fails is said on standard error with its cause, as the lamp state
// file's error says it to other programs.
void SayWriteFailures(MainScheme& scheme) {
  scheme.onPortResult = [](ComPort::Action action, bool worked, const platform::Status& cause) {
    if (action != ComPort::Action::Write || worked) return;
    std::fprintf(stderr, "modemswitch: a command was not written to the COM port: %s\n",
                 cause.ok() ? "the system gave no cause" : cause.ToString().c_str());
    std::fflush(stderr);
  };
}

}  // namespace

int RunModemSwitch(int argc, const char* const* argv) {
  return elements::RunProgram<MainScheme>(argc, argv, &SayWriteFailures);
}

}  // namespace modemswitch
