#pragma once
// A request to stop, as an event a loop waits on: a manual-reset event that
// a console's control events (Ctrl+C, Ctrl+Break, the console closed, the
// user logged off, the system shut down) set from the thread the system
// calls the handler on, and that another part of the program (the service
// manager's stop) may set too. The loop's own thread reads which request
// came first and stops as it would at any other event, between two ticks.
//
// For the console closed, a log-off and a shutdown, the system ends the
// process as soon as the handler returns: the handler waits (at most a few
// seconds, within the time the system grants) until the program says it
// has stopped, so that the port is closed and the state file written first.
// Only one StopEvent is open at a time (the console's handler is per process).

#include <atomic>
#include <string>

#include "platform/service_loop.h"
#include "platform/status.h"

namespace platform::win32 {

class StopEvent {
 public:
  enum class Cause { None, CtrlC, CtrlBreak, ConsoleClosed, LogOff, Shutdown, ServiceStop };

  StopEvent() = default;
  // Removes the console handler; a handler waiting is released first.
  ~StopEvent();
  StopEvent(const StopEvent&) = delete;
  StopEvent& operator=(const StopEvent&) = delete;

  // Makes the event; with console, installs the console's control handler.
  Status Open(bool console);
  Waitable Event() const;
  // Sets the event with that cause, from any thread; the first cause counts.
  void Request(Cause cause);
  // The first cause requested, None before any.
  Cause Requested() const;
  // The program has stopped: a waiting handler may let the process end.
  void Stopped();
  // Waits at most ms for Stopped() (the console handler's wait).
  void AwaitStopped(unsigned long ms) const;

  // The cause's name for the log: "Ctrl+C", "Ctrl+Break", "CTRL_CLOSE_EVENT"...
  static std::string Name(Cause cause);

 private:
  void* event_ = nullptr;    // HANDLE: set at the first request
  void* stopped_ = nullptr;  // HANDLE: set by Stopped()
  std::atomic<int> cause_{0};  // Cause
  bool handler_ = false;
};

}  // namespace platform::win32
