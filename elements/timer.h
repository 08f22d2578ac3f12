#pragma once
// Timer: a window timer that fires Tick once per period.
//
// Start loads the countdown of remaining ticks with TickLimit and enables the
// timer; when it already runs, its phase is kept and only the countdown is
// reloaded. Each period: a countdown of 0 or more is decreased by 1, Tick
// fires with NULL, and if the countdown is then 0 the timer disables itself
// and fires Halted. So TickLimit N > 0 gives exactly N ticks before Halted,
// and 0 (the countdown goes to -1) never halts by itself. Halt disables the
// timer and fires Halted, also when it was not running.
//
// A tick that arrives while the previous tick of the same timer is still
// being handled (only possible when that handling runs a nested message loop,
// such as a message box) is dropped with QueueLateTicks off, and run after
// the current one with it on. A timer that is disabled, by Halt or by its
// TickLimit, forgets the ticks it had queued.
//
// Timer fires its outputs directly, not by hand-over. The window timer comes
// from the installed event loop when the timer is first enabled; the element
// owns it and releases it when destroyed.

#include <cstdint>
#include <memory>

#include "core/element.h"
#include "core/link.h"
#include "core/value.h"
#include "platform/platform.h"

namespace elements {

class Timer : public core::Element {
 public:
  struct Settings {
    int PeriodMs = 1000;  // values below 1 count as 1
    bool RunAtStart = false;
    int TickLimit = 0;  // 0: never halts by itself
    bool QueueLateTicks = false;
  };
  Timer() : Timer(Settings{}) {}
  explicit Timer(Settings s);
  ~Timer() override;

  void Start(core::Value& value, std::uint16_t index);
  void Halt(core::Value& value, std::uint16_t index);
  // PeriodMs := the arrived value as an integer; a running timer starts a
  // fresh period from now (its countdown is kept).
  void SetPeriod(core::Value& value, std::uint16_t index);

  bool IsRunning() const { return timer_ && timer_->IsRunning(); }

  Settings settings;
  core::Link Tick;
  core::Link Halted;

 private:
  void Enable();
  void Disable();
  void OnWindowTick();
  // One period's work: count down, Tick, halt by TickLimit.
  void RunTick();
  int Period() const { return settings.PeriodMs > 0 ? settings.PeriodMs : 1; }

  std::unique_ptr<platform::WindowTimer> timer_;
  std::int64_t countdown_ = 0;
  bool inTick_ = false;
  int queuedTicks_ = 0;
  // Cleared by the destructor, so a tick whose handling destroyed the timer
  // does not touch it afterwards.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace elements
