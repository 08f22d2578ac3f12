// The event loop of the service without a desktop, on a clock of the test's
// own: the loop's real clock and ppoll() are replaced by a fake whose waits
// end exactly where the test says (on time, or late by a given amount), so
// the grid of the timers is asserted to the nanosecond.

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/headless/headless_loop.h"
#include "platform/headless/headless_ui.h"
#include "platform/headless/signal_receiver.h"

namespace {

using platform::headless::HeadlessLoop;

// Calls of sigprocmask in this test program: the program's own definition
// stands in for the C library's, and does what pthread_sigmask does.
std::atomic<int> processMaskCalls{0};

}  // namespace

extern "C" int sigprocmask(int how, const sigset_t* set, sigset_t* old) noexcept {
  ++processMaskCalls;
  const int rc = ::pthread_sigmask(how, set, old);
  if (rc == 0) return 0;
  errno = rc;
  return -1;
}

namespace {

constexpr std::int64_t kMs = 1000000;

class FakeClockLoop : public HeadlessLoop {
 public:
  std::int64_t now = 0;
  // How late each wait wakes up after its deadline.
  std::int64_t lateness = 0;
  // One wait that wakes up this much later still (a stopped process).
  std::int64_t onceLate = 0;
  // Ends the run when the clock passes this.
  std::int64_t endAt = 10000 * kMs;

  std::int64_t NowNs() const override { return now; }
  void Wait(std::vector<pollfd>& fds, std::int64_t deadline) override {
    // Descriptors are real: look at them without waiting.
    if (!fds.empty()) ::poll(fds.data(), fds.size(), 0);
    for (const pollfd& p : fds)
      if (p.revents != 0) return;
    now = std::max(now, deadline < 0 ? endAt : deadline + lateness + onceLate);
    onceLate = 0;
    if (now >= endAt) Quit();  // the ticks due then are not run
  }
};

TEST(HeadlessLoop, TicksStayOnTheirGridHoweverLateEachWakeUpIs) {
  FakeClockLoop loop;
  loop.lateness = 7 * kMs;
  loop.endAt = 1000 * kMs;
  std::vector<std::int64_t> seen;
  auto timer = loop.NewTimer([&] { seen.push_back(loop.now); });
  timer->Start(100);
  loop.Run();
  ASSERT_EQ(seen.size(), 9u) << "ticks due at 100 .. 900 ms";
  for (std::size_t k = 0; k < seen.size(); ++k)
    EXPECT_EQ(seen[k], static_cast<std::int64_t>(k + 1) * 100 * kMs + 7 * kMs) << "tick " << k + 1;
}

TEST(HeadlessLoop, ATickMissedByAWholePeriodIsDroppedAndTheGridKept) {
  FakeClockLoop loop;
  loop.endAt = 800 * kMs;
  std::vector<std::int64_t> seen;
  auto timer = loop.NewTimer([&] {
    seen.push_back(loop.now);
    if (seen.size() == 1) loop.onceLate = 250 * kMs;  // the next wait ends at 450 ms
  });
  timer->Start(100);
  loop.Run();
  // 100; the ticks due at 200, 300, 400 are one tick at 450; then 500, 600, 700.
  EXPECT_EQ(seen, (std::vector<std::int64_t>{100 * kMs, 450 * kMs, 500 * kMs, 600 * kMs, 700 * kMs}));
}

TEST(HeadlessLoop, ATimerStartedInATickCountsFromThatTicksDueTime) {
  FakeClockLoop loop;
  loop.lateness = 30 * kMs;
  loop.endAt = 1300 * kMs;
  std::vector<std::int64_t> steps;
  auto step = loop.NewTimer([&] {
    steps.push_back(loop.now);
  });
  auto second = loop.NewTimer([&] {
    step->Start(100);
  });
  second->Start(1000);
  loop.Run();
  // The second's tick is due at 1000 (handled at 1030); the step timer's
  // first tick is due at 1100, not at 1130.
  ASSERT_GE(steps.size(), 2u);
  EXPECT_EQ(steps[0], 1100 * kMs + 30 * kMs);
  EXPECT_EQ(steps[1], 1200 * kMs + 30 * kMs);
}

TEST(HeadlessLoop, DueTicksRunInDueOrderThenInCreationOrder) {
  FakeClockLoop loop;
  loop.endAt = 350 * kMs;
  std::string order;
  auto a = loop.NewTimer([&] { order += "a"; });
  auto b = loop.NewTimer([&] { order += "b"; });
  auto c = loop.NewTimer([&] { order += "c"; });
  b->Start(100);
  a->Start(100);
  c->Start(150);
  loop.onceLate = 120 * kMs;  // the first wake-up, at 220 ms, finds a, b and c due
  loop.Run();
  // At 220: a and b (due 100, created a first), then c (150), then a and b
  // again only from 300 on.
  EXPECT_EQ(order.substr(0, 3), "abc");
  EXPECT_EQ(order.substr(3, 2), "ab");
}

TEST(HeadlessLoop, QuitFromATickEndsTheRunAndAStoppedTimerNeverTicks) {
  FakeClockLoop loop;
  int ticks = 0, stoppedTicks = 0;
  auto stopped = loop.NewTimer([&] { ++stoppedTicks; });
  stopped->Start(50);
  stopped->Stop();
  auto timer = loop.NewTimer([&] {
    if (++ticks == 3) loop.Quit();
  });
  timer->Start(10);
  loop.Run();
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(stoppedTicks, 0);
  EXPECT_EQ(loop.now, 30 * kMs);
}

TEST(HeadlessLoop, AWatchedDescriptorIsServedAndMayBeUnwatchedFromItsOwnCallback) {
  FakeClockLoop loop;
  loop.endAt = 100 * kMs;
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::write(fds[1], "x", 1), 1);
  int calls = 0;
  int id = 0;
  id = loop.Watch(fds[0], [&] {
    ++calls;
    char c;
    EXPECT_EQ(::read(fds[0], &c, 1), 1);
    loop.Unwatch(id);
  });
  ASSERT_EQ(::write(fds[1], "y", 1), 1);  // still readable after the first read: not served again
  loop.Run();
  EXPECT_EQ(calls, 1);
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(HeadlessLoop, AnAlarmRunsOnceAtItsTimeAndOneSetToAPassedTimeWaitsForTheNextRound) {
  FakeClockLoop loop;
  loop.endAt = 1000 * kMs;
  const auto at = [](std::int64_t ns) { return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(ns)); };
  std::vector<std::int64_t> seen;
  int looks = 0;
  std::unique_ptr<platform::Alarm> alarm;
  alarm = loop.NewAlarm([&] {
    seen.push_back(loop.now);
    // Set again to a time already passed: the next round, after a look at
    // the watched objects, not a loop of its own.
    if (seen.size() < 3) alarm->Set(at(loop.now - 50 * kMs));
  });
  loop.BeforeWait([&] { ++looks; });
  alarm->Set(at(300 * kMs));
  auto cancelled = loop.NewAlarm([&] { seen.push_back(-1); });
  cancelled->Set(at(200 * kMs));
  cancelled->Cancel();
  loop.Run();
  EXPECT_EQ(seen, (std::vector<std::int64_t>{300 * kMs, 300 * kMs, 300 * kMs})) << "once each, never the cancelled one";
  EXPECT_GE(looks, 3) << "a wait between each";
}

TEST(HeadlessLoop, AWatchedDescriptorIsWaitedOnForTheEventsAskedFor) {
  FakeClockLoop loop;
  loop.endAt = 100 * kMs;
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::vector<unsigned> readEnd, writeEnd;
  const int reading = loop.Watch(fds[0], platform::kReadable, [&](unsigned r) { readEnd.push_back(r); });
  const int writing = loop.Watch(fds[1], platform::kWritable, [&](unsigned r) {
    writeEnd.push_back(r);
    loop.SetEvents(writing, platform::kReadable);  // nothing more to send: a pipe's write end never reads
  });
  loop.Run();
  EXPECT_EQ(writeEnd, std::vector<unsigned>{platform::kWritable}) << "writable while asked, then not waited for";
  EXPECT_TRUE(readEnd.empty()) << "nothing written";
  loop.Unwatch(reading);
  loop.Unwatch(writing);
  ::close(fds[0]);
  ::close(fds[1]);
}

// A writer that hangs up (a child's output, a peer that closed) is news for
// the reader, as data is: poll says POLLHUP alone, and the loop must neither
// drop it nor wake again and again without calling anyone.
TEST(HeadlessLoop, AWriterThatHangsUpMakesTheReadEndReadable) {
  FakeClockLoop loop;
  loop.endAt = 100 * kMs;
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[1]);
  std::vector<unsigned> ready;
  int rounds = 0;
  int id = 0;
  id = loop.Watch(fds[0], platform::kReadable, [&](unsigned r) {
    ready.push_back(r);
    char c;
    EXPECT_EQ(::read(fds[0], &c, 1), 0) << "the end of the data";
    loop.Unwatch(id);
  });
  loop.BeforeWait([&] {
    if (++rounds > 10) loop.Quit();
  });
  loop.Run();
  EXPECT_EQ(ready, std::vector<unsigned>{platform::kReadable});
  EXPECT_LE(rounds, 10) << "woken without a call";
  ::close(fds[0]);
}

TEST(SignalReceiver, ABlockedSignalArrivesThroughTheDescriptorOnce) {
  platform::headless::SignalReceiver signals;
  ASSERT_TRUE(signals.Open({SIGHUP, SIGUSR2}).ok());
  EXPECT_EQ(signals.Next(), 0) << "nothing pending yet";
  ASSERT_EQ(::raise(SIGHUP), 0);  // blocked: the process lives on
  ASSERT_EQ(::raise(SIGUSR2), 0);
  std::vector<int> got;
  while (const int s = signals.Next()) got.push_back(s);
  EXPECT_EQ(got, (std::vector<int>{SIGHUP, SIGUSR2}));
}

TEST(SignalReceiver, OnlyTheCallingThreadsMaskIsChangedAndItIsRestored) {
  const int before = processMaskCalls;
  {
    platform::headless::SignalReceiver signals;
    ASSERT_TRUE(signals.Open({SIGUSR1}).ok());
    sigset_t now;
    ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, nullptr, &now), 0);
    EXPECT_EQ(sigismember(&now, SIGUSR1), 1) << "blocked while the receiver is open";
  }
  sigset_t after;
  ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, nullptr, &after), 0);
  EXPECT_EQ(sigismember(&after, SIGUSR1), 0) << "unblocked again when it closes";
  // sigprocmask's effect in a process with threads (the bridge's connection
  // attempts run on threads of their own) is unspecified.
  EXPECT_EQ(processMaskCalls, before) << "the process's mask was asked for, not the thread's";
}

TEST(HeadlessUi, OnlyWhatAPersonWouldSeeChangeIsReported) {
  using platform::headless::VisibleChange;
  platform::headless::HeadlessUi ui;
  std::vector<std::string> seen;
  ui.onChange = [&](const VisibleChange& c) {
    static const char* kWhat[] = {"text", "repaint", "shown", "hidden", "message"};
    seen.push_back(std::string(kWhat[static_cast<int>(c.what)]) + ":" + c.previous + ">" + c.text);
  };
  auto window = ui.NewWindow(platform::WindowSpec{.caption = "w"});
  auto label = ui.NewControl(*window, platform::ControlSpec{.kind = platform::ControlKind::Label, .text = "a"});
  auto lamp = ui.NewControl(*window, platform::ControlSpec{.kind = platform::ControlKind::Lamp});
  label->SetText("a");  // the same text: nothing to see
  label->SetText("b");
  lamp->Invalidate();
  window->Show();
  window->Show();
  ui.ShowMessage("m", "t");
  EXPECT_EQ(seen, (std::vector<std::string>{"text:a>b", "repaint:>", "shown:>w", "message:t>m"}));
  EXPECT_EQ(ui.ActiveWindow(), window.get());
  EXPECT_EQ(ui.LiveControls(), 3);
}

}  // namespace
