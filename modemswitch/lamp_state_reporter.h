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
  // A write to the modem failed, with the system's cause (success when not
  // known). The off half of a switching checks no write, so the status line
  // shows nothing of it: the failure is published as the error while the
  // status line shows none, until a write works again.
  void WriteFailed(const platform::Status& cause);
  void WriteWorked();

  // How long a port error stays published. In the window it lasts while the
  // status line shows it: a person reads it and presses "Сброс", and only
  // then can a switching succeed (without "Сброс" the next toggle lights the
  // lamp without writing to the modem). The service presses "Сброс" itself
  // right after the error, so there the error lasts until the lamp really
  // switches, and other programs see the fault while it is live.
  enum class ErrorLifetime { WhileShown, UntilSwitched };
  void SetErrorLifetime(ErrorLifetime lifetime) { lifetime_ = lifetime; }

 private:
  void Publish();

  platform::LampStatePublisher* publisher_;
  bool on_ = false;
  std::string since_;
  std::string error_;       // UTF-8, what the status line shows
  std::string writeError_;  // UTF-8, the last write's failure
  ErrorLifetime lifetime_ = ErrorLifetime::WhileShown;
  bool failing_ = false;
};

}  // namespace modemswitch
