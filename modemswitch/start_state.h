#pragma once
// The state after a start, from the key "state" of section "start" in
// "com i dlit.ini", which the window program reads but never writes (its own
// keys are in section "params", and a write keeps every other key):
//
//   [start]
//   state=off     the default: the relay stays off, as every start did
//   state=on      switched on right after the start
//   state=last    as the lamp was at the end of the last run: lamp-state.txt
//                 still says so after a crash, a kill or a power cut; a
//                 planned stop switches off and says "off", so the next start
//                 stays off
//
// Letters may be capital; blanks around the value are dropped. A value that
// is none of these reads as off, and the program says so in its log.
//
// The switching goes through the scheme's own path, exactly as a request
// through vr.ini does: a Toggle of the sequencer, which opens the port,
// sends "ATH1\r", reports the state and arms the pulse watch (so a pulse
// duration other than "0" switches off again by itself), and shows a port
// error as for any switching.

#include <string>

#include "modemswitch/main_scheme.h"

namespace modemswitch {

struct StartState {
  enum class Choice { Off, On, Last };
  Choice choice = Choice::Off;
  std::string text;         // the value as written (code page 1251)
  bool understood = true;   // missing, empty, off, on or last
  bool onAtLastRun = false; // what the lamp state file held at this start

  bool SwitchesOn() const { return choice == Choice::On || (choice == Choice::Last && onAtLastRun); }
  // "off", "on" or "last".
  const char* Name() const;
};

// Reads the key through the installed profiles, in the files folder, and
// the last run's lamp from the installed lamp state publisher.
StartState ReadStartState();

// A Toggle of the sequencer through SwitchHub, the road of a request; call
// it once the start actions have run (the settings are in the fields).
void SwitchOnAtStart(MainScheme& scheme);

// The window program's part after its start: reads the state, says in its
// log (the lamp state publisher's reports) what is restored and why, and
// switches on when the state asks for it.
void RestoreStartState(MainScheme& scheme);

}  // namespace modemswitch
