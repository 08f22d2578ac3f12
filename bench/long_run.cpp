// Weeks of modemswitch on the virtual clock: request polling for a number of
// days and a number of timed switch cycles, every switching checked, then the
// figures: virtual time, timer ticks, wall time, resident memory at start,
// after warm-up and at the end, and what is alive at the end.
//
//   long_run [--days N] [--cycles N] [--request-minutes N] [--rss-limit-kb N]
//
// Warm-up is the first virtual day of polling and the first 1000 cycles; the
// rest of both follows. Exits 1 when a check fails or the resident memory grew
// by more than the limit after warm-up, 2 on a bad command line.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "bench/long_run_scenario.h"

namespace {

constexpr std::int64_t kDayMs = 24LL * 60 * 60 * 1000;

// VmRSS of this process in kB, -1 when unknown.
long ResidentKb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

bool ParseCount(const char* text, std::int64_t& out) {
  if (!text || !*text) return false;
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text, &end, 10);
  if (errno || *end || v < 0) return false;
  out = v;
  return true;
}

int Usage(const char* why) {
  std::fprintf(stderr, "long_run: %s\nusage: long_run [--days N] [--cycles N] [--request-minutes N] [--rss-limit-kb N]\n",
               why);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::int64_t days = 30, cycles = 100000, requestMinutes = 10, rssLimitKb = 2048;
  for (int i = 1; i < argc; ++i) {
    std::int64_t* target = nullptr;
    if (!std::strcmp(argv[i], "--days"))
      target = &days;
    else if (!std::strcmp(argv[i], "--cycles"))
      target = &cycles;
    else if (!std::strcmp(argv[i], "--request-minutes"))
      target = &requestMinutes;
    else if (!std::strcmp(argv[i], "--rss-limit-kb"))
      target = &rssLimitKb;
    else
      return Usage((std::string("unknown option ") + argv[i]).c_str());
    if (i + 1 >= argc || !ParseCount(argv[i + 1], *target))
      return Usage((std::string("a whole number of 0 or more must follow ") + argv[i]).c_str());
    ++i;
  }
  if (requestMinutes < 1) return Usage("--request-minutes must be 1 or more");
  if (days > 100000 || cycles > 1000000000) return Usage("too long a run");

  const long rssStart = ResidentKb();
  const auto wallStart = std::chrono::steady_clock::now();
  const std::int64_t requestEveryMs = requestMinutes * 60 * 1000;

  bench::LongRun run;
  const std::int64_t warmDays = std::min<std::int64_t>(days, 1);
  const std::int64_t warmCycles = std::min<std::int64_t>(cycles, 1000);
  auto seconds = [](auto from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
  };
  run.Poll(warmDays * kDayMs, requestEveryMs);
  run.Cycles(warmCycles);
  const long rssWarm = ResidentKb();
  const std::int64_t ticksWarm = run.sim.loop.TicksFired();
  const double warmS = seconds(wallStart);

  const auto pollStart = std::chrono::steady_clock::now();
  run.Poll((days - warmDays) * kDayMs, requestEveryMs);
  const double pollS = seconds(pollStart);
  const auto cyclesStart = std::chrono::steady_clock::now();
  run.Cycles(cycles - warmCycles);
  const double cyclesS = seconds(cyclesStart);
  const long rssEnd = ResidentKb();
  const double wallS = seconds(wallStart);

  const std::int64_t virtualMs = run.sim.loop.NowMs();
  const bench::LiveCounts live = run.Live();
  std::printf("virtual time      %lld ms (%.2f days)\n", static_cast<long long>(virtualMs),
              static_cast<double>(virtualMs) / kDayMs);
  std::printf("ticks fired       %lld (%lld after warm-up)\n", static_cast<long long>(run.sim.loop.TicksFired()),
              static_cast<long long>(run.sim.loop.TicksFired() - ticksWarm));
  std::printf("requests          %lld over %lld days, one every %lld min\n", static_cast<long long>(run.Requests()),
              static_cast<long long>(days), static_cast<long long>(requestMinutes));
  std::printf("switch cycles     %lld\n", static_cast<long long>(run.CyclesDone()));
  std::printf("wall time         %.2f s (warm-up %.2f s, rest of the polling %.2f s, rest of the cycles %.2f s)\n",
              wallS, warmS, pollS, cyclesS);
  std::printf("program folder    %s\n", run.sim.Folder().c_str());
  std::printf("RSS               start %ld kB, after warm-up %ld kB, end %ld kB (growth %ld kB, limit %lld kB)\n",
              rssStart, rssWarm, rssEnd, rssEnd - rssWarm, static_cast<long long>(rssLimitKb));
  std::printf("live at the end   %s\n", live.Text().c_str());
  if (run.SteadyReference()) std::printf("live steady       %s\n", run.SteadyReference()->Text().c_str());
  std::printf("serial events     at most %zu held; %zu..%zu per cycle\n", run.maxEventsHeld,
              run.minEventsPerCycle == SIZE_MAX ? 0 : run.minEventsPerCycle, run.maxEventsPerCycle);

  bool ok = run.Ok();
  for (const std::string& f : run.failures) std::printf("FAIL %s\n", f.c_str());
  if (run.failureCount > static_cast<std::int64_t>(run.failures.size()))
    std::printf("FAIL ... %lld failures in all\n", static_cast<long long>(run.failureCount));
  if (rssWarm < 0 || rssEnd < 0) {
    std::printf("FAIL resident memory unknown\n");
    ok = false;
  } else if (rssEnd - rssWarm > rssLimitKb) {
    std::printf("FAIL resident memory grew by %ld kB after warm-up\n", rssEnd - rssWarm);
    ok = false;
  }
  if (run.SteadyReference() && live != *run.SteadyReference()) {
    std::printf("FAIL live at the end differs from the steady counts\n");
    ok = false;
  }
  std::printf("%s\n", ok ? "OK" : "FAILED");
  return ok ? 0 : 1;
}
