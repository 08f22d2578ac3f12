#include "platform/fltk/fltk_loop.h"

#include <FL/Fl.H>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace platform::fltk {

namespace {

// A repeating timer whose ticks are due at start + k * period. Each tick is
// scheduled from the previous due time, so the time the callbacks take and
// the latency of the wake-ups do not add up. A tick that falls more than a
// period behind (the loop was busy) is dropped, as a window timer coalesces
// its messages; the grid stays where it was.
class FltkTimer : public WindowTimer {
 public:
  explicit FltkTimer(std::function<void()> onTick) : onTick_(std::move(onTick)) {}
  ~FltkTimer() override { Fl::remove_timeout(&FltkTimer::Fire, this); }

  void Start(int periodMs) override {
    Fl::remove_timeout(&FltkTimer::Fire, this);
    period_ = std::max(periodMs, 1);
    due_ = FltkLoop::PreciseNowMs() + period_;
    running_ = true;
    Arm(FltkLoop::PreciseNowMs());
  }
  void Stop() override {
    Fl::remove_timeout(&FltkTimer::Fire, this);
    running_ = false;
  }
  bool IsRunning() const override { return running_; }

 private:
  void Arm(double now) { Fl::add_timeout(std::max(0.0, due_ - now) / 1000.0, &FltkTimer::Fire, this); }

  static void Fire(void* data) {
    auto* self = static_cast<FltkTimer*>(data);
    const double now = FltkLoop::PreciseNowMs();
    if (now < self->due_ - 0.5) {  // woke early: wait for the rest
      self->Arm(now);
      return;
    }
    self->due_ += self->period_;
    if (self->due_ <= now) self->due_ += std::ceil((now - self->due_) / self->period_ + 1e-9) * self->period_;
    if (self->due_ <= now) self->due_ += self->period_;
    self->Arm(now);
    // The callback may stop, restart or destroy this timer.
    std::function<void()> tick = self->onTick_;
    if (tick) tick();
  }

  std::function<void()> onTick_;
  double period_ = 1;
  double due_ = 0;
  bool running_ = false;
};

}  // namespace

void FltkLoop::Run() {
  quit_ = false;
  while (!quit_) Fl::wait(1e20);
}

std::unique_ptr<WindowTimer> FltkLoop::NewTimer(std::function<void()> onTick) {
  return std::make_unique<FltkTimer>(std::move(onTick));
}

double FltkLoop::PreciseNowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

std::int64_t FltkLoop::NowMs() const {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace platform::fltk
