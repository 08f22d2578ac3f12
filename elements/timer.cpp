#include "elements/timer.h"

namespace elements {

Timer::Timer(Settings s) : settings(s) {
  if (settings.RunAtStart) {
    countdown_ = settings.TickLimit;
    Enable();
  }
}

Timer::~Timer() { *alive_ = false; }

void Timer::Enable() {
  if (!timer_) timer_ = platform::Loop().NewTimer([this] { OnWindowTick(); });
  if (!timer_->IsRunning()) timer_->Start(Period());
}

void Timer::Disable() {
  if (timer_) timer_->Stop();
  queuedTicks_ = 0;
}

void Timer::Start(core::Value&, std::uint16_t) {
  countdown_ = settings.TickLimit;
  Enable();
}

void Timer::Halt(core::Value&, std::uint16_t) {
  Disable();
  core::FireLinkNull(Halted);
}

void Timer::SetPeriod(core::Value& value, std::uint16_t) {
  settings.PeriodMs = core::ValueToInteger(value);
  if (IsRunning()) timer_->Start(Period());
}

void Timer::OnWindowTick() {
  if (inTick_) {
    // A nested message loop delivered the next tick before the current one
    // has been handled.
    if (settings.QueueLateTicks) ++queuedTicks_;
    return;
  }
  std::shared_ptr<bool> alive = alive_;
  inTick_ = true;
  RunTick();
  while (*alive && queuedTicks_ > 0) {
    --queuedTicks_;
    RunTick();
  }
  if (*alive) inTick_ = false;
}

void Timer::RunTick() {
  std::shared_ptr<bool> alive = alive_;
  bool counted = countdown_ >= 0;
  if (counted) --countdown_;
  core::FireLinkNull(Tick);
  if (!*alive) return;
  // A Start inside the Tick chain reloads the countdown and keeps it going.
  if (counted && countdown_ == 0) {
    Disable();
    core::FireLinkNull(Halted);
  }
}

}  // namespace elements
