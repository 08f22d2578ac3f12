#pragma once
// Tells other programs what the lamp shows, through the installed
// LampStatePublisher (none installed: nothing is published).
//
// It is not an element: the main scheme calls it from C++ observers on the
// lamp (every change) and on the status line (a port error shows there, and
// "Сброс" and the start clear it), so the scheme's elements and links stay
// exactly as they are. What the status line shows is published as the
// error, for as long as it shows it. A publication is one short write that the switching
// never waits for: a failure changes nothing in the scheme and is reported
// once until a publication succeeds again.

#include <string>

#include "platform/platform.h"

namespace modemswitch {

class LampStateReporter {
 public:
  // Publishes "off since now": the program has just started.
  LampStateReporter();
  // Publishes "off" at a normal exit.
  ~LampStateReporter();
  LampStateReporter(const LampStateReporter&) = delete;
  LampStateReporter& operator=(const LampStateReporter&) = delete;

  // The lamp changed; "since" moves only when it really did.
  void LampSwitched(bool on);
  // The status line now shows text (code page 1251; empty after "Сброс"
  // and at the start): published as the error, with the same lamp state.
  void StatusShown(const std::string& text);

 private:
  void Publish();

  platform::LampStatePublisher* publisher_;
  bool on_ = false;
  std::string since_;
  std::string error_;  // UTF-8
  bool failing_ = false;
};

}  // namespace modemswitch
