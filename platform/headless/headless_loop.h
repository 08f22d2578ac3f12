#pragma once
// The event loop of the service without a desktop: one thread waits in
// poll() for the next timer's due time on the monotonic clock or for a
// watched file descriptor (the signals' signalfd, a file-change
// notification), and dispatches what is due, one event after the other.
//
// Window timers keep a drift-free grid, as the FLTK backend's do: tick k of a
// timer started at t is due at t + k * period, however long the callbacks and
// the wake-ups take. A tick that falls a whole period or more behind (the
// process was stopped, the machine suspended) is dropped, as a window timer
// coalesces its messages, and the grid stays where it was. A timer started
// from inside another timer's tick counts from the time that tick was due, so
// chains of timers (the step timer, the one-second timer, the poll timer) keep
// the lengths they are built for.
//
// Due ticks run in due-time order, and timers due at the same time in the
// order they were created.

#include <poll.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/platform.h"

namespace platform::headless {

class HeadlessLoop : public EventLoop {
 public:
  HeadlessLoop();
  ~HeadlessLoop() override;
  HeadlessLoop(const HeadlessLoop&) = delete;
  HeadlessLoop& operator=(const HeadlessLoop&) = delete;

  // Waits for and dispatches timer ticks and watched descriptors until
  // Quit(); a Quit() from inside a callback ends the loop once that callback
  // returns.
  void Run() override;
  void Quit() override { quit_ = true; }
  std::unique_ptr<WindowTimer> NewTimer(std::function<void()> onTick) override;
  // Milliseconds of the monotonic clock.
  std::int64_t NowMs() const override { return NowNs() / 1000000; }

  // Calls onReady on the loop's thread whenever fd is readable (or has hung
  // up or failed: onReady then finds out by reading). Returns an id for
  // Unwatch; the caller keeps the descriptor open until then.
  int Watch(int fd, std::function<void()> onReady);
  void Unwatch(int id);

 protected:
  // The monotonic clock in nanoseconds.
  virtual std::int64_t NowNs() const;
  // Waits until one of fds is ready or the clock reaches deadlineNs (-1: no
  // deadline), as ppoll() does; a signal that interrupts the wait ends it.
  // Tests replace the two with a clock of their own.
  virtual void Wait(std::vector<pollfd>& fds, std::int64_t deadlineNs);

 private:
  class Timer;
  friend class Timer;
  struct Watched {
    int fd;
    std::function<void()> onReady;
  };

  Timer* NextDue(std::int64_t now) const;

  std::vector<Timer*> timers_;  // creation order
  std::uint64_t nextSeq_ = 0;
  std::map<int, Watched> watched_;
  int nextWatchId_ = 1;
  bool quit_ = false;
  // The tick being dispatched, if any, and the time it was due.
  bool dispatching_ = false;
  std::int64_t dispatchedDue_ = 0;
};

}  // namespace platform::headless
