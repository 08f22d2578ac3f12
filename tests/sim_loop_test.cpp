/*
 * Checks the clock and timers of the simulated loop. A test creates timers with NewTimer, starts
 * them with a period and moves time with Advance, which runs the callbacks that fall due. The
 * callbacks log NowMs or a name, so the logs fix the order of timers due together, the grid of due
 * times, and the effect of stopping, destroying or restarting a timer in mid-run.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/sim/sim_loop.h"

using platform::sim::SimLoop;

TEST(SimLoopTest, TwoTimersInterleaveInDueOrderWithoutDrift) {
  SimLoop loop;
  std::vector<std::string> log;
  auto a = loop.NewTimer([&] { log.push_back("a@" + std::to_string(loop.NowMs())); });
  auto b = loop.NewTimer([&] { log.push_back("b@" + std::to_string(loop.NowMs())); });
  a->Start(100);
  b->Start(250);
  loop.Advance(1000);
  std::vector<std::string> expected;
  for (int t = 50; t <= 1000; t += 50) {
    if (t % 100 == 0) expected.push_back("a@" + std::to_string(t));  // a was created first
    if (t % 250 == 0) expected.push_back("b@" + std::to_string(t));
  }
  EXPECT_EQ(log, expected);
  // Many periods later, in odd steps, still exactly on the grid.
  log.clear();
  // 1000 steps of 37 ms add 37000 to the 1000 already passed. 38000 is a multiple of both periods,
  // so the log ends with a, then b.
  for (int i = 0; i < 1000; ++i) loop.Advance(37);
  EXPECT_EQ(loop.NowMs(), 38000);
  EXPECT_EQ(log[log.size() - 2], "a@38000");
  EXPECT_EQ(log.back(), "b@38000");
  // 38000 / 250 = 152 ticks of b, less the 4 cleared with the first second.
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](auto& s) { return s[0] == 'b'; }), 148);
}

TEST(SimLoopTest, TimerStoppedInsideAnotherTickDoesNotFire) {
  SimLoop loop;
  std::vector<std::string> log;
  // Declared ahead of a, whose callback reaches b through a reference.
  std::unique_ptr<platform::WindowTimer> b;
  auto a = loop.NewTimer([&] {
    log.push_back("a");
    b->Stop();
  });
  b = loop.NewTimer([&] { log.push_back("b"); });
  a->Start(100);
  b->Start(100);  // due at the same time, after a
  loop.Advance(500);
  EXPECT_EQ(log, (std::vector<std::string>{"a", "a", "a", "a", "a"}));
}

TEST(SimLoopTest, TimerDestroyedInsideAnotherTickDoesNotFire) {
  SimLoop loop;
  int bTicks = 0;
  std::unique_ptr<platform::WindowTimer> b = loop.NewTimer([&] { ++bTicks; });
  auto a = loop.NewTimer([&] { b.reset(); });
  b->Start(200);
  a->Start(100);
  loop.Advance(1000);
  EXPECT_EQ(bTicks, 0);
  EXPECT_EQ(loop.LiveTimers(), 1);
}

TEST(SimLoopTest, EachTickSeesItsDueTimeAndNestedAdvanceWorks) {
  SimLoop loop;
  std::vector<std::int64_t> seen;
  bool nested = false;
  auto t = loop.NewTimer([&] {
    seen.push_back(loop.NowMs());
    if (!nested) {
      nested = true;  // a modal box: the loop runs on inside the tick
      loop.Advance(250);
    }
  });
  t->Start(100);
  loop.Advance(450);
  // The tick at 100 advances to 350 and so runs 200 and 300 inside itself; the outer call still
  // ends at 450, which leaves 400.
  EXPECT_EQ(seen, (std::vector<std::int64_t>{100, 200, 300, 400}));
  EXPECT_EQ(loop.NowMs(), 450);
}

TEST(SimLoopTest, StartRestartsThePhase) {
  SimLoop loop;
  std::vector<std::int64_t> seen;
  auto t = loop.NewTimer([&] { seen.push_back(loop.NowMs()); });
  t->Start(100);
  loop.Advance(150);
  t->Start(100);
  loop.Advance(200);
  // The second Start at 150 drops the tick due at 200 and counts afresh: 250, 350.
  EXPECT_EQ(seen, (std::vector<std::int64_t>{100, 250, 350}));
}
