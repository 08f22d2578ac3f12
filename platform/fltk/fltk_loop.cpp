#include "platform/fltk/fltk_loop.h"

#include <FL/Fl.H>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>

#include "platform/posix/folder_change_watch.h"

namespace platform::fltk {

namespace {

timespec MonotonicAt(double ms) {
  timespec t{};
  const double seconds = std::floor(ms / 1000.0);
  t.tv_sec = static_cast<time_t>(seconds);
  t.tv_nsec = static_cast<long>((ms - seconds * 1000.0) * 1e6);
  if (t.tv_nsec >= 1000000000L) t.tv_sec += 1, t.tv_nsec -= 1000000000L;
  if (t.tv_nsec < 0) t.tv_nsec = 0;
  return t;
}

// A repeating timer whose ticks are due at start + k * period. Each tick is
// scheduled from the previous due time, so the time the callbacks take and
// the latency of the wake-ups do not add up. A tick that falls more than a
// period behind (the loop was busy) is dropped, as a window timer coalesces
// its messages; the grid stays where it was.
//
// The due time is handed to the kernel as an absolute time of the monotonic
// clock (a timerfd the loop waits on with the display connection). FLTK 1.3's
// own timeouts cannot keep such a grid: the loop measures their remaining
// time before it runs the expired callbacks and redraws, and then waits that
// long again, so every timeout due soon after a slow callback (an fsync of an
// INI file, a redraw) fires late by that callback's duration. Only when no
// timerfd can be had does the timer fall back on those timeouts.
//
// A timer started from inside another timer's tick counts from the time that
// tick was due, not from the moment the callback got round to starting it:
// chains of timers (a step timer that arms a one-second timer that starts the
// step timer again) then keep the lengths they are built for instead of
// gathering the wake-up latency and the callback time of every link. A tick
// handled a period or more of the new timer late is no base: the new timer
// then counts from now.
class FltkTimer : public WindowTimer {
 public:
  explicit FltkTimer(std::function<void()> onTick)
      : onTick_(std::move(onTick)), fd_(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {
    if (fd_ >= 0) Fl::add_fd(fd_, FL_READ, &FltkTimer::Ready, this);
  }
  ~FltkTimer() override {
    Fl::remove_timeout(&FltkTimer::TimedOut, this);
    if (fd_ < 0) return;
    Fl::remove_fd(fd_);
    ::close(fd_);
  }

  void Start(int periodMs) override {
    period_ = std::max(periodMs, 1);
    const double now = FltkLoop::PreciseNowMs();
    const bool onTime = dispatching_ && now - dispatchedDue_ < period_;
    due_ = (onTime ? dispatchedDue_ : now) + period_;
    running_ = true;
    Arm();
  }
  void Stop() override {
    running_ = false;
    Fl::remove_timeout(&FltkTimer::TimedOut, this);
    if (fd_ >= 0) {
      const itimerspec off{};
      ::timerfd_settime(fd_, 0, &off, nullptr);
    }
  }
  bool IsRunning() const override { return running_; }

 private:
  void Arm() {
    if (fd_ < 0) {
      Fl::remove_timeout(&FltkTimer::TimedOut, this);
      Fl::add_timeout(std::max(0.0, due_ - FltkLoop::PreciseNowMs()) / 1000.0, &FltkTimer::TimedOut, this);
      return;
    }
    itimerspec at{};
    at.it_value = MonotonicAt(due_);
    if (at.it_value.tv_sec == 0 && at.it_value.tv_nsec == 0) at.it_value.tv_nsec = 1;  // zero would disarm
    ::timerfd_settime(fd_, TFD_TIMER_ABSTIME, &at, nullptr);
  }

  static void Ready(int fd, void* data) {
    auto* self = static_cast<FltkTimer*>(data);
    std::uint64_t expirations = 0;
    if (::read(fd, &expirations, sizeof expirations) != static_cast<ssize_t>(sizeof expirations)) return;
    self->Tick();
  }

  static void TimedOut(void* data) {
    auto* self = static_cast<FltkTimer*>(data);
    if (FltkLoop::PreciseNowMs() < self->due_ - 0.5) {  // woke early: wait for the rest
      self->Arm();
      return;
    }
    self->Tick();
  }

  void Tick() {
    if (!running_) return;
    const double now = FltkLoop::PreciseNowMs();
    // The grid point this tick stands for: the latest one not after now.
    double tickDue = due_;
    if (now - tickDue >= period_) tickDue += std::floor((now - tickDue) / period_) * period_;
    due_ = tickDue + period_;
    if (due_ <= now) due_ += period_;
    Arm();
    // The callback may stop, restart or destroy this timer; nested loops
    // (a modal box) may dispatch other ticks inside it.
    std::function<void()> tick = onTick_;
    const bool wasDispatching = dispatching_;
    const double wasDue = dispatchedDue_;
    dispatching_ = true;
    dispatchedDue_ = tickDue;
    if (tick) tick();
    dispatching_ = wasDispatching;
    dispatchedDue_ = wasDue;
  }

  // The tick being dispatched, if any.
  static inline bool dispatching_ = false;
  static inline double dispatchedDue_ = 0;

  std::function<void()> onTick_;
  int fd_;
  double period_ = 1;
  double due_ = 0;
  bool running_ = false;
};

// A watch on one file (platform/posix/folder_change_watch.h) whose
// descriptor the loop waits on with the display connection. When the folder
// goes away the watch ends quietly: the caller's own periodic look goes on.
class FltkFileWatch : public FileWatch {
 public:
  FltkFileWatch(std::unique_ptr<posix::FolderChangeWatch> watch, std::function<void()> onChange)
      : watch_(std::move(watch)), onChange_(std::move(onChange)) {
    Fl::add_fd(watch_->Fd(), FL_READ, &FltkFileWatch::Ready, this);
  }
  ~FltkFileWatch() override { Stop(); }

 private:
  void Stop() {
    if (!watching_) return;
    Fl::remove_fd(watch_->Fd());
    watching_ = false;
  }

  static void Ready(int, void* data) {
    auto* self = static_cast<FltkFileWatch*>(data);
    const bool changed = self->watch_->Drain();
    if (self->watch_->Gone()) self->Stop();
    // The call may destroy this watch; it runs on its own copy.
    if (changed) {
      std::function<void()> onChange = self->onChange_;
      if (onChange) onChange();
    }
  }

  std::unique_ptr<posix::FolderChangeWatch> watch_;
  std::function<void()> onChange_;
  bool watching_ = true;
};

}  // namespace

std::unique_ptr<FileWatch> FltkLoop::WatchFile(const std::string& folder, const std::string& name,
                                               std::function<void()> onChange) {
  std::unique_ptr<posix::FolderChangeWatch> watch = posix::FolderChangeWatch::Open(folder, name);
  if (!watch) return nullptr;
  return std::make_unique<FltkFileWatch>(std::move(watch), std::move(onChange));
}

ReadableWatch::ReadableWatch(int fd, std::function<void()> ready) : fd_(fd), ready_(std::move(ready)) {
  if (fd_ >= 0) Fl::add_fd(fd_, FL_READ, &ReadableWatch::Ready, this);
}

ReadableWatch::~ReadableWatch() {
  if (fd_ >= 0) Fl::remove_fd(fd_);
}

void ReadableWatch::Ready(int, void* self) { static_cast<ReadableWatch*>(self)->ready_(); }

void FltkLoop::Run() {
  quit_ = false;
  while (!quit_) Fl::wait(1e20);
}

std::unique_ptr<WindowTimer> FltkLoop::NewTimer(std::function<void()> onTick) {
  return std::make_unique<FltkTimer>(std::move(onTick));
}

double FltkLoop::PreciseNowMs() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

std::int64_t FltkLoop::NowMs() const {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

}  // namespace platform::fltk
