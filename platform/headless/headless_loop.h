#pragma once
// The event loop of a program without a desktop on POSIX: the service loop
// (platform/service_loop.h: timers on the drift-free grid, alarms, watched
// objects and the order of dispatch) waiting in ppoll() on file descriptors
// (a signal receiver's, a folder watch's, a socket) and on the monotonic
// clock.

#include <poll.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/service_loop.h"

namespace platform::headless {

class HeadlessLoop : public ServiceLoop {
 public:
  HeadlessLoop();
  ~HeadlessLoop() override;

  // inotify on the folder (platform/posix/folder_change_watch.h), waited on
  // with the other descriptors; null when inotify refuses the folder.
  std::unique_ptr<FileWatch> WatchFile(const std::string& folder, const std::string& name,
                                       std::function<void()> onChange) override;

 protected:
  // The monotonic clock in nanoseconds.
  std::int64_t NowNs() const override;
  // Waits until one of fds is ready or the clock reaches deadlineNs (-1: no
  // deadline), as ppoll() does; a signal that interrupts the wait ends it.
  // Tests replace the two with a clock of their own.
  // A failure other than EINTR is kept in waitFailure_.
  virtual void Wait(std::vector<pollfd>& fds, std::int64_t deadlineNs);
  Status waitFailure_;

 private:
  Status WaitFor(std::vector<Waiting>& objects, std::int64_t deadlineNs) override;
  std::vector<pollfd> fds_;
};

}  // namespace platform::headless
