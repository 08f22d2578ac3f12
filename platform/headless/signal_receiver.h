#pragma once
// Signals as events of the loop: the signals named are blocked for the
// process and delivered through a signalfd, which the loop watches like any
// other descriptor, so that a SIGTERM, SIGINT or SIGHUP is handled on the
// loop's thread between two ticks, never in the middle of one.

#include <initializer_list>
#include <signal.h>

#include "platform/status.h"

namespace platform::headless {

class SignalReceiver {
 public:
  SignalReceiver() = default;
  // Unblocks the signals again (they go back to their default action).
  ~SignalReceiver();
  SignalReceiver(const SignalReceiver&) = delete;
  SignalReceiver& operator=(const SignalReceiver&) = delete;

  // Blocks the signals and opens the descriptor. Call it before any thread
  // is started: a thread inherits the mask it is started with.
  Status Open(std::initializer_list<int> signals);
  int Fd() const { return fd_; }
  // The next pending signal's number, or 0 when none is pending.
  int Next();

 private:
  int fd_ = -1;
  sigset_t blocked_{};
};

}  // namespace platform::headless
