#include "platform/fltk/first_paint.h"

#include <FL/x.H>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace platform::fltk {

namespace {

double ClockMs(clockid_t clock) {
  timespec t{};
  ::clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

}  // namespace

std::optional<unsigned long long> StartTicksOfStatLine(std::string_view line) {
  // "pid (comm) state ppid ...": the fields after the last ')' start with
  // the 3rd, so the 22nd is the 20th of them.
  const std::size_t close = line.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  std::size_t pos = close + 1;
  for (int field = 3; field <= 22; ++field) {
    while (pos < line.size() && line[pos] == ' ') ++pos;
    const std::size_t start = pos;
    while (pos < line.size() && line[pos] != ' ' && line[pos] != '\n') ++pos;
    if (pos == start) return std::nullopt;
    if (field == 22) {
      unsigned long long ticks = 0;
      for (std::size_t i = start; i < pos; ++i) {
        if (line[i] < '0' || line[i] > '9') return std::nullopt;
        ticks = ticks * 10 + static_cast<unsigned>(line[i] - '0');
      }
      return ticks;
    }
  }
  return std::nullopt;
}

void NoteWindowPainted() {
  static bool noted = false;
  if (noted) return;
  noted = true;
  const char* path = std::getenv("MODEMSWITCH_FIRST_PAINT_FILE");
  if (!path || !*path) return;
  // The copy of the back buffer is only queued; wait until the server has it.
  if (fl_display) XSync(fl_display, False);
  const double monotonic = ClockMs(CLOCK_MONOTONIC);
  const double boot = ClockMs(CLOCK_BOOTTIME);
  double sinceStart = -1;
  std::ifstream stat("/proc/self/stat");
  const std::string line((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const long hz = ::sysconf(_SC_CLK_TCK);
  if (auto ticks = StartTicksOfStatLine(line); ticks && hz > 0)
    sinceStart = boot - static_cast<double>(*ticks) * 1000.0 / static_cast<double>(hz);
  // Written beside and renamed, so a reader never sees half a line.
  const std::string temporary = std::string(path) + ".part";
  if (std::FILE* f = std::fopen(temporary.c_str(), "w")) {
    std::fprintf(f, "%.3f %.3f\n", sinceStart, monotonic);
    const bool written = std::fclose(f) == 0;
    if (written) std::rename(temporary.c_str(), path);
  }
}

}  // namespace platform::fltk
