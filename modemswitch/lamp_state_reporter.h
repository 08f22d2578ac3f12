#pragma once
// Tells other programs what the lamp shows, through the installed
// LampStatePublisher (none installed: nothing is published).
//
// It is not an element: the main scheme calls it from C++ observers on the
// lamp (every change) and on the status line (a port error shows there, and
// "Сброс" and the start clear it), so the scheme's elements and links stay
// exactly as they are. A publication is one short write that the switching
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
  // Publishes the same state again (a port error, "Сброс").
  void Refresh();

 private:
  void Publish();

  platform::LampStatePublisher* publisher_;
  bool on_ = false;
  std::string since_;
  bool failing_ = false;
};

}  // namespace modemswitch
