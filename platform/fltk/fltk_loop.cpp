#include "platform/fltk/fltk_loop.h"

#include <FL/Fl.H>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>

#include "platform/common/timer_grid.h"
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

// A repeating timer on the drift-free grid (platform/common/timer_grid.h).
//
// The due time is handed to the kernel as an absolute time of the monotonic
// clock (a timerfd the loop waits on with the display connection). FLTK 1.3's
// own timeouts cannot keep such a grid: the loop measures their remaining
// time before it runs the expired callbacks and redraws, and then waits that
// long again, so every timeout due soon after a slow callback (an fsync of an
// INI file, a redraw) fires late by that callback's duration. Only when no
// timerfd can be had does the timer fall back on those timeouts.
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
    due_ = FirstDue(FltkLoop::PreciseNowMs(), period_, dispatched_);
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
    const GridStep<double> step = StepAt(due_, FltkLoop::PreciseNowMs(), period_);
    due_ = step.nextDue;
    Arm();
    // The callback may stop, restart or destroy this timer; nested loops
    // (a modal box) may dispatch other ticks inside it.
    std::function<void()> tick = onTick_;
    DispatchScope<double> scope(dispatched_, step.tickDue);
    if (tick) tick();
  }

  // The tick being dispatched, if any.
  static inline DispatchedTick<double> dispatched_;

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
