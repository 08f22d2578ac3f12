#pragma once
// The event loop of a program without a window (the service, the bridge):
// one thread waits for the next due time or for one of the system objects
// watched, and dispatches what is due, one event after the other.
//
// This class holds what every system's loop shares: the window timers on
// the drift-free grid (platform/common/timer_grid.h), alarms at a time of the
// clock, the table of watched objects and the order of dispatch. A system's
// loop supplies the clock and the wait: POSIX waits in ppoll() on file
// descriptors (platform/headless/headless_loop.h); Windows would wait on
// handles (a socket's event, a waitable timer, a folder's change handle) in
// WaitForMultipleObjects.
//
// Order: first the watched objects that are ready, in the order they were
// watched; then every tick and alarm due by then, in due-time order, and
// those due at the same time in the order they were created.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/common/timer_grid.h"
#include "platform/platform.h"
#include "platform/status.h"

namespace platform {

// What a loop waits on: a file descriptor on POSIX, a HANDLE on Windows.
using Waitable = std::intptr_t;

// What a watched object is waited for, and what it turned out to be.
enum Readiness : unsigned {
  kReadable = 1u << 0,  // also a hang-up or a failure: reading finds out which
  kWritable = 1u << 1,
};

// A call at one time of the loop's clock, once; Set again for another.
class Alarm {
 public:
  virtual ~Alarm() = default;
  // Due at that time of the steady clock (at once when it has passed);
  // replaces an earlier time.
  virtual void Set(std::chrono::steady_clock::time_point due) = 0;
  virtual void Cancel() = 0;
};

class ServiceLoop : public EventLoop {
 public:
  ServiceLoop();
  ~ServiceLoop() override;
  ServiceLoop(const ServiceLoop&) = delete;
  ServiceLoop& operator=(const ServiceLoop&) = delete;

  // Waits for and dispatches until Quit(); a Quit() from inside a callback
  // ends the loop once that callback returns.
  void Run() override;
  void Quit() override { quit_ = true; }
  std::unique_ptr<WindowTimer> NewTimer(std::function<void()> onTick) override;
  std::unique_ptr<Alarm> NewAlarm(std::function<void()> onDue);
  // Milliseconds of the loop's clock (the steady clock).
  std::int64_t NowMs() const override { return NowNs() / 1000000; }

  // Calls onReady with what `what` is ready for, on the loop's thread,
  // whenever it is ready for one of `events` (Readiness). Returns an id for
  // Unwatch; the caller keeps the object open until then.
  int Watch(Waitable what, unsigned events, std::function<void(unsigned ready)> onReady);
  // The same, for reading only.
  int Watch(Waitable what, std::function<void()> onReady);
  // What a watched object is waited for from the next wait on.
  void SetEvents(int id, unsigned events);
  void Unwatch(int id);

  // Called before every wait, after everything due was dispatched: the place
  // to say what the next wait should be for (a socket's write interest).
  void BeforeWait(std::function<void()> call) { beforeWait_ = std::move(call); }
  // Called when a wait failed for another reason than an interruption (the
  // system's cause in the status); the loop goes on unless it is told to quit.
  void OnWaitFailed(std::function<void(const Status&)> call) { waitFailed_ = std::move(call); }

 protected:
  // One object of a wait: what is waited on and for what; the wait sets
  // ready.
  struct Waiting {
    Waitable what;
    unsigned events;
    unsigned ready = 0;
  };
  // The steady clock in nanoseconds.
  virtual std::int64_t NowNs() const = 0;
  // Waits until one of the objects is ready or the clock reaches deadlineNs
  // (-1: no deadline); an interruption only ends the wait early and is no
  // failure.
  virtual Status WaitFor(std::vector<Waiting>& objects, std::int64_t deadlineNs) = 0;

 private:
  class Scheduled;
  class Timer;
  class OneShot;
  struct Watched {
    Waitable what;
    unsigned events;
    std::function<void(unsigned)> onReady;
  };

  Scheduled* NextDue(std::int64_t now) const;

  std::vector<Scheduled*> scheduled_;  // timers and alarms, in creation order
  std::uint64_t nextSeq_ = 0;
  std::uint64_t round_ = 0;
  std::map<int, Watched> watched_;
  int nextWatchId_ = 1;
  bool quit_ = false;
  std::function<void()> beforeWait_;
  std::function<void(const Status&)> waitFailed_;
  // The tick being dispatched, if any: what a timer started in it counts from.
  DispatchedTick<std::int64_t> dispatched_;
};

}  // namespace platform
