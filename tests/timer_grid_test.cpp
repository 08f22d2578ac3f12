// The drift-free grid of the window timers, as both loops count it: the
// FLTK loop in milliseconds of double, the service loop in nanoseconds.

#include "platform/common/timer_grid.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using platform::DispatchedTick;
using platform::DispatchScope;
using platform::FirstDue;
using platform::StepAt;

template <typename T>
void ExpectTheGrid(const char* clock) {
  SCOPED_TRACE(clock);
  struct Case {
    const char* name;
    T due, now, period;
    T tickDue, nextDue;
  };
  const Case cases[] = {
      {"on time", 100, 100, 100, 100, 200},
      {"late by less than a period: the grid holds", 100, 170, 100, 100, 200},
      {"a whole period late: the missed tick is dropped", 100, 200, 100, 200, 300},
      {"many periods late: the latest grid point", 100, 1055, 100, 1000, 1100},
  };
  for (const Case& c : cases) {
    const auto step = StepAt<T>(c.due, c.now, c.period);
    EXPECT_EQ(step.tickDue, c.tickDue) << c.name;
    EXPECT_EQ(step.nextDue, c.nextDue) << c.name;
    EXPECT_GT(step.nextDue, c.now) << c.name << ": the next tick is always ahead";
  }
  DispatchedTick<T> dispatched;
  EXPECT_EQ(FirstDue<T>(530, 100, dispatched), 630) << "outside a tick: from now";
  {
    DispatchScope<T> scope(dispatched, 500);
    EXPECT_EQ(FirstDue<T>(530, 100, dispatched), 600) << "inside a tick: from its due time";
    EXPECT_EQ(FirstDue<T>(530, 20, dispatched), 550) << "a tick a whole period of the new timer late is no base";
    {
      DispatchScope<T> nested(dispatched, 520);
      EXPECT_EQ(FirstDue<T>(530, 100, dispatched), 620) << "a nested dispatch has its own";
    }
    EXPECT_EQ(FirstDue<T>(530, 100, dispatched), 600) << "and gives the outer one back";
  }
  EXPECT_FALSE(dispatched.active);
}

TEST(TimerGrid, BothClocksKeepTheSameGrid) {
  ExpectTheGrid<double>("milliseconds of double");
  ExpectTheGrid<std::int64_t>("nanoseconds");
}

TEST(TimerGrid, AFloatingPointClockNeverSchedulesATickAtOrBeforeNow) {
  // 0.1 is not exact in binary: the latest grid point's successor may round
  // to now itself (at 9.1 ms of a 0.1 ms grid, for one), and a tick due now
  // again would run twice.
  const double period = 0.1;
  for (int i = 1; i < 20000; ++i) {
    const double now = i * 0.013;
    const auto step = StepAt<double>(0.0, now, period);
    ASSERT_GT(step.nextDue, now) << "at " << now;
  }
}

}  // namespace
