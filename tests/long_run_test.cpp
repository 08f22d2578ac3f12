// modemswitch kept running on the virtual clock: a day of outside requests
// and a thousand timed pulses on one program instance, every switching
// checked by the long-run scenario, and nothing piling up in between.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "bench/long_run_scenario.h"

namespace {

constexpr std::int64_t kMinuteMs = 60 * 1000;
constexpr std::int64_t kDayMs = 24 * 60 * kMinuteMs;

std::string Joined(const bench::LongRun& run) {
  std::string r;
  for (const auto& f : run.failures) r += f + "\n";
  return r;
}

// The run rewrites the request and settings files hundreds of times, each
// write made durable; a program folder in memory, where there is one, keeps
// the test quick on a busy disk. Only the folder's place changes.
class TempFolderInMemory {
 public:
  TempFolderInMemory() {
    if (const char* old = std::getenv("TMPDIR")) old_ = old;
    std::error_code ec;
    if (std::filesystem::is_directory("/dev/shm", ec)) ::setenv("TMPDIR", "/dev/shm", 1);
  }
  ~TempFolderInMemory() {
    if (old_)
      ::setenv("TMPDIR", old_->c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }

 private:
  std::optional<std::string> old_;
};

}  // namespace

TEST(LongRunTest, ADayOfRequestsAndAThousandPulsesLeaveNothingBehind) {
  TempFolderInMemory memoryFolder;
  bench::LongRun run;
  const bench::LiveCounts atStart = run.Live();
  EXPECT_EQ(atStart.runningTimers, 1);  // the request polling

  EXPECT_EQ(run.Poll(kDayMs, 10 * kMinuteMs), 144);
  EXPECT_EQ(run.Cycles(1000), 1000);
  // Polling again after the pulses: the counts must equal the steady ones.
  EXPECT_EQ(run.Poll(2 * 60 * kMinuteMs, 10 * kMinuteMs), 12);
  EXPECT_TRUE(run.Ok()) << run.failureCount << " failures, first:\n" << Joined(run);

  // Between switchings only the polling runs; the step timer and the pulse
  // watch's timer exist once used, the port stays open, no control comes or
  // goes.
  const bench::LiveCounts end = run.Live();
  ASSERT_TRUE(run.SteadyReference().has_value());
  EXPECT_EQ(end, *run.SteadyReference()) << end.Text();
  EXPECT_EQ(end.timers, atStart.timers + 2);
  EXPECT_EQ(end.runningTimers, 1);
  EXPECT_EQ(end.serialHandles, 1);
  EXPECT_EQ(end.controls, atStart.controls);

  // Every cycle reopens the port and writes twice, no more; with the log
  // dropped every 100 cycles it never holds more than that.
  EXPECT_EQ(run.minEventsPerCycle, 8u);
  EXPECT_EQ(run.maxEventsPerCycle, 8u);
  EXPECT_LE(run.maxEventsHeld, 100u * 8u);
  EXPECT_TRUE(run.sim.ui.messages.empty());

  // 156 requests ended off (an even number of toggles), so did every pulse.
  EXPECT_EQ(run.Requests(), 156);
  EXPECT_EQ(core::Cp1251ToUtf8(platform::sim::SimUi::Of(run.app->SwitchButton.Control()).Text()), "Включить");
  EXPECT_FALSE(run.app->StateLamp.IsLit());
}

// The run's own checks see a leaked timer, a leaked port handle and a display
// that no longer matches the last report.
TEST(LongRunTest, TheRunReportsLeaksAndAWrongDisplay) {
  struct Case {
    const char* name;
    const char* expected;  // part of the first failure
    std::function<void(bench::LongRun&, std::unique_ptr<platform::WindowTimer>&,
                       std::unique_ptr<platform::SerialHandle>&)>
        fault;
  } cases[] = {
      {"timer", "live timers 5",  // the program has four: step, pulse, poll, the request watch's look again
       [](bench::LongRun&, auto& timer, auto&) { timer = platform::Loop().NewTimer([] {}); }},
      {"handle", "serial handles 2",
       [](bench::LongRun& run, auto&, auto& handle) {
         run.sim.serial.AddPort(7);
         handle = platform::Serial().Open(platform::sim::SimSerial::DeviceName(7));
       }},
      {"display", "caption",
       [](bench::LongRun& run, auto&, auto&) { run.app->SwitchButton.Control().SetText("?"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolderInMemory memoryFolder;
    bench::LongRun run;
    // Declared after the run: gone before the platform goes.
    std::unique_ptr<platform::WindowTimer> timer;
    std::unique_ptr<platform::SerialHandle> handle;
    run.betweenCycles = [&](std::int64_t done) {
      if (done == 5) c.fault(run, timer, handle);
    };
    run.Cycles(20);
    ASSERT_FALSE(run.failures.empty());
    EXPECT_NE(run.failures[0].find("cycle 4 (after)"), std::string::npos) << Joined(run);
    EXPECT_NE(run.failures[0].find(c.expected), std::string::npos) << Joined(run);
  }
}
