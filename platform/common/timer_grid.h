#pragma once
// The drift-free grid of a repeating window timer, the same for every loop
// (the FLTK loop counts in milliseconds of double, the service's loop in
// nanoseconds): tick k of a timer started at t is due at t + k * period,
// however long the callbacks and the wake-ups take.
//
// - A tick that falls a whole period or more behind (the loop was busy, the
//   process stopped, the machine suspended) is dropped, as a window timer
//   coalesces its messages, and the grid stays where it was.
// - A timer started from inside another timer's tick counts from the time
//   that tick was due, not from the moment the callback got round to starting
//   it: chains of timers (a step timer that arms a one-second timer that
//   starts the step timer again) keep the lengths they are built for instead
//   of gathering the latency of every link. A tick handled a period or more
//   of the new timer late is no base: the new timer then counts from now.

#include <cmath>
#include <type_traits>

namespace platform {

// The tick being dispatched, if any, and the time it was due: what a timer
// started inside it counts from.
template <typename T>
struct DispatchedTick {
  bool active = false;
  T due{};
};

// The first due time of a timer started at now.
template <typename T>
T FirstDue(T now, T period, const DispatchedTick<T>& dispatched) {
  const bool onTime = dispatched.active && now - dispatched.due < period;
  return (onTime ? dispatched.due : now) + period;
}

template <typename T>
struct GridStep {
  T tickDue;  // the grid point the tick handled now stands for
  T nextDue;  // the one after it, always later than now
};

// A tick due at due, handled at now: the latest grid point not after now,
// and the next one.
template <typename T>
GridStep<T> StepAt(T due, T now, T period) {
  T tickDue = due;
  if (now - tickDue >= period) {
    if constexpr (std::is_floating_point_v<T>)
      tickDue += std::floor((now - tickDue) / period) * period;
    else
      tickDue += (now - tickDue) / period * period;
  }
  T next = tickDue + period;
  if (next <= now) next += period;  // rounding of a floating-point clock
  return {tickDue, next};
}

// Marks a tick as the one being dispatched for as long as it lives, so that
// nested dispatches (a modal box's loop) find their own and give it back.
template <typename T>
class DispatchScope {
 public:
  DispatchScope(DispatchedTick<T>& dispatched, T tickDue) : dispatched_(dispatched), saved_(dispatched) {
    dispatched_ = {true, tickDue};
  }
  ~DispatchScope() { dispatched_ = saved_; }
  DispatchScope(const DispatchScope&) = delete;
  DispatchScope& operator=(const DispatchScope&) = delete;

 private:
  DispatchedTick<T>& dispatched_;
  DispatchedTick<T> saved_;
};

}  // namespace platform
