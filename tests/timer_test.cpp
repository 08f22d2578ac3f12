/*
 * Runs the Timer element on simulated time and compares a log of "name@time" entries with the
 * expected ticks and halts. The fixture links a timer's Tick and Halted to two recorders that
 * share one log, so the order between the two events shows as well. A test builds a timer, calls
 * Watch, starts it and moves the loop to an absolute time with AdvanceTo. The re-entry tests at
 * the end let time pass inside a tick, to show what becomes of ticks that arrive meanwhile.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/link.h"
#include "elements/timer.h"
#include "platform/sim/sim_platform.h"

using core::To;
using core::Value;
using elements::Timer;

namespace {

// Records "name@time" for every call it receives.
struct Recorder : core::Element {
  // A reference: both recorders of the fixture append to the same list.
  std::vector<std::string>& log;
  std::string name;
  std::function<void()> then;  // runs after the record, inside the call
  Recorder(std::vector<std::string>& l, std::string n) : log(l), name(std::move(n)) {}
  void Hit(Value&, std::uint16_t) {
    log.push_back(name + "@" + std::to_string(platform::Loop().NowMs()));
    if (then) then();
  }
};

class TimerTest : public ::testing::Test {
 protected:
  // The switch lives outside the fixture, and one test below leaves it off, so each test turns it
  // on again.
  TimerTest() { core::SetLinksLive(true); }

  // Links Tick and Halted of timer to recorders named "T" and "H".
  void Watch(Timer& timer) {
    timer.Tick = To<&Recorder::Hit>(tick);
    timer.Halted = To<&Recorder::Hit>(halted);
  }
  static void Start(Timer& t) {
    Value v;
    t.Start(v, 0);
  }
  static void Halt(Timer& t) {
    Value v;
    t.Halt(v, 0);
  }

  platform::sim::SimPlatform sim;
  // Stands before the recorders, which bind a reference to it while they are constructed.
  std::vector<std::string> log;
  Recorder tick{log, "T"};
  Recorder halted{log, "H"};
};

using Log = std::vector<std::string>;

TEST_F(TimerTest, TickLimitGivesThatManyTicksThenHaltedAndStartRunsItAgain) {
  Timer timer{{.TickLimit = 3}};
  Watch(timer);
  Start(timer);
  sim.loop.AdvanceTo(10000);
  // The period is left at its default, 1000 ms here. The last tick is delivered before Halted,
  // both at 3000.
  EXPECT_EQ(log, (Log{"T@1000", "T@2000", "T@3000", "H@3000"}));
  EXPECT_EQ(sim.loop.RunningTimers(), 0);

  log.clear();
  Start(timer);
  sim.loop.AdvanceTo(20000);
  // The new run counts from the Start at 10000, with all three ticks available again.
  EXPECT_EQ(log, (Log{"T@11000", "T@12000", "T@13000", "H@13000"}));
}

TEST_F(TimerTest, TickLimitZeroNeverHaltsByItself) {
  Timer timer{{.PeriodMs = 100}};
  Watch(timer);
  Start(timer);
  sim.loop.AdvanceTo(100000);
  EXPECT_EQ(log.size(), 1000u);
  EXPECT_EQ(log.back(), "T@100000");
  EXPECT_TRUE(timer.IsRunning());
}

TEST_F(TimerTest, StartWhileRunningKeepsThePhaseAndReloadsTheCountdown) {
  Timer timer{{.PeriodMs = 100, .TickLimit = 3}};
  Watch(timer);
  Start(timer);
  sim.loop.AdvanceTo(250);  // two ticks used, one left
  Start(timer);             // three again, on the old grid
  sim.loop.AdvanceTo(1000);
  // Start at 250 replaces the one remaining tick with three. The next tick stays at 300, not 350,
  // because the running period is not restarted.
  EXPECT_EQ(log, (Log{"T@100", "T@200", "T@300", "T@400", "T@500", "H@500"}));
}

TEST_F(TimerTest, HaltStopsTheTicksAndFiresHaltedAlsoWhenNotRunning) {
  Timer timer{{.PeriodMs = 100}};
  Watch(timer);
  Halt(timer);  // never started
  EXPECT_EQ(log, (Log{"H@0"}));

  Start(timer);
  sim.loop.AdvanceTo(250);
  Halt(timer);
  Halt(timer);
  sim.loop.AdvanceTo(1000);
  EXPECT_EQ(log, (Log{"H@0", "T@100", "T@200", "H@250", "H@250"}));
}

TEST_F(TimerTest, RunAtStartTicksWithoutStart) {
  Timer timer{{.PeriodMs = 300, .RunAtStart = true, .TickLimit = 2}};
  Watch(timer);
  sim.loop.AdvanceTo(1000);
  EXPECT_EQ(log, (Log{"T@300", "T@600", "H@600"}));
}

TEST_F(TimerTest, SetPeriodRestartsTheRunningPeriod) {
  Timer timer{{.PeriodMs = 1000}};
  Watch(timer);
  Start(timer);
  sim.loop.AdvanceTo(1500);
  Value period = Value::Integer(300);
  timer.SetPeriod(period, 0);
  sim.loop.AdvanceTo(2200);
  // The new period counts from the call: 1500 + 300 = 1800, then 2100. The tick that was due at
  // 2000 is gone.
  EXPECT_EQ(log, (Log{"T@1000", "T@1800", "T@2100"}));

  // A stopped timer keeps the new period for its next Start.
  Halt(timer);
  period = Value::Integer(50);
  timer.SetPeriod(period, 0);
  sim.loop.AdvanceTo(3000);
  Start(timer);
  sim.loop.AdvanceTo(3100);
  EXPECT_EQ(log, (Log{"T@1000", "T@1800", "T@2100", "H@2200", "T@3050", "T@3100"}));
}

TEST_F(TimerTest, DestroyedTimerReleasesItsWindowTimer) {
  auto timer = std::make_unique<Timer>(Timer::Settings{.PeriodMs = 100});
  Watch(*timer);
  Start(*timer);
  sim.loop.AdvanceTo(100);
  EXPECT_EQ(sim.loop.LiveTimers(), 1);
  timer.reset();
  EXPECT_EQ(sim.loop.LiveTimers(), 0);
  sim.loop.AdvanceTo(1000);
  EXPECT_EQ(log, (Log{"T@100"}));
}

TEST_F(TimerTest, TimerDestroyedByItsOwnTickStopsCleanly) {
  auto timer = std::make_unique<Timer>(Timer::Settings{.PeriodMs = 100, .TickLimit = 1});
  Watch(*timer);
  // Destroys the Timer while its own tick handling is still on the stack. With TickLimit 1 the
  // Halted call would come next, so the timer must notice that it is gone before it touches its
  // members again.
  tick.then = [&] { timer.reset(); };
  Start(*timer);
  sim.loop.AdvanceTo(1000);
  EXPECT_EQ(log, (Log{"T@100"}));  // no Halted from a timer that is gone
  EXPECT_EQ(sim.loop.LiveTimers(), 0);
}

TEST_F(TimerTest, InertLinksFireNothingButTheTimerStillCounts) {
  Timer timer{{.PeriodMs = 100, .TickLimit = 2}};
  Watch(timer);
  Start(timer);
  core::SetLinksLive(false);
  sim.loop.AdvanceTo(1000);
  EXPECT_TRUE(log.empty());
  // The two unheard ticks at 100 and 200 still used up the limit.
  EXPECT_FALSE(timer.IsRunning());
}

// A message box shown from a Tick runs a nested message loop; the sim's
// onMessage hook stands for it and lets 350 ms pass, so the ticks due at 200,
// 300 and 400 arrive while the first tick is still being handled.
class TimerReentryTest : public TimerTest {
 protected:
  void ShowMessageOnFirstTick() {
    tick.then = [this] {
      // Hit logs before it calls this, so size 1 means the first tick; later ticks open no box.
      if (log.size() == 1) platform::Gui().ShowMessage("x", "y");
    };
    sim.ui.onMessage = [this](const platform::sim::ShownMessage&) { sim.loop.Advance(350); };
  }
};

TEST_F(TimerReentryTest, LateTicksAreDroppedWhenNotQueued) {
  Timer timer{{.PeriodMs = 100}};
  Watch(timer);
  ShowMessageOnFirstTick();
  Start(timer);
  sim.loop.AdvanceTo(700);
  // The box is open from 100 to 450, so 200, 300 and 400 are lost and the grid resumes at 500.
  EXPECT_EQ(log, (Log{"T@100", "T@500", "T@600", "T@700"}));
}

TEST_F(TimerReentryTest, LateTicksRunAfterTheCurrentOneWhenQueued) {
  Timer timer{{.PeriodMs = 100, .QueueLateTicks = true}};
  Watch(timer);
  ShowMessageOnFirstTick();
  Start(timer);
  sim.loop.AdvanceTo(700);
  // The three late ticks run back to back at 450, once the first has returned; the grid itself
  // does not move.
  EXPECT_EQ(log, (Log{"T@100", "T@450", "T@450", "T@450", "T@500", "T@600", "T@700"}));
}

TEST_F(TimerReentryTest, HaltByTickLimitDiscardsQueuedTicks) {
  Timer timer{{.PeriodMs = 100, .TickLimit = 2, .QueueLateTicks = true}};
  Watch(timer);
  ShowMessageOnFirstTick();
  Start(timer);
  sim.loop.AdvanceTo(1000);
  // The first queued tick is the second of two allowed, so it brings the halt and the other two
  // queued ticks are thrown away.
  EXPECT_EQ(log, (Log{"T@100", "T@450", "H@450"}));
}

TEST_F(TimerReentryTest, HaltDuringTheNestedLoopDiscardsQueuedTicks) {
  Timer timer{{.PeriodMs = 100, .QueueLateTicks = true}};
  Watch(timer);
  // Set by hand instead of with ShowMessageOnFirstTick, because the hook here must also halt the
  // timer before the box closes.
  tick.then = [&] {
    if (log.size() == 1) platform::Gui().ShowMessage("x", "y");
  };
  sim.ui.onMessage = [&](const platform::sim::ShownMessage&) {
    sim.loop.Advance(350);
    Halt(timer);  // say, a click handled by the nested loop
  };
  Start(timer);
  sim.loop.AdvanceTo(1000);
  // Three ticks were waiting when Halt ran inside the box; none of them is delivered afterwards.
  EXPECT_EQ(log, (Log{"T@100", "H@450"}));
}

}  // namespace
