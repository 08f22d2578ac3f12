#pragma once
// The event loop of a program without a window on Windows: the service loop
// (platform/service_loop.h: timers on the drift-free grid, alarms, watched
// objects and the order of dispatch) waiting in WaitForMultipleObjects on
// handles (a stop event, a folder's change notification, a socket's event)
// with the next due time as the wait's timeout, on the performance counter.
//
// A watched handle is ready when it is signalled; the wait that finds it so
// is a successful wait, so an auto-reset event is reset by it, as by any
// wait. Every handle found signalled in one wait is reported in that round,
// in the order of watching. At most MAXIMUM_WAIT_OBJECTS (64) handles are
// waited on; the later ones wait for a round in which they fit.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/service_loop.h"

namespace platform::win32 {

class Win32ServiceLoop : public ServiceLoop {
 public:
  Win32ServiceLoop();
  ~Win32ServiceLoop() override;

  // FindFirstChangeNotificationW on the folder (UTF-8), waited on with the
  // other handles: a change to any of its files brings a call, in which the
  // caller looks at its own file. Null when the folder gives no
  // notifications; when the folder goes away the watch ends quietly and the
  // caller's own periodic look goes on.
  std::unique_ptr<FileWatch> WatchFile(const std::string& folder, const std::string& name,
                                       std::function<void()> onChange) override;

 protected:
  // The performance counter in nanoseconds.
  std::int64_t NowNs() const override;

 private:
  Status WaitFor(std::vector<Waiting>& objects, std::int64_t deadlineNs) override;
  std::vector<void*> handles_;       // HANDLE, of the objects waited for something
  std::vector<std::size_t> places_;  // each handle's place among the objects
  std::int64_t ticksPerSecond_ = 1;
};

}  // namespace platform::win32
