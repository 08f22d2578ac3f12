// The Win32 service loop on its own, in one process: the shared timer grid
// on the performance counter, handles signalled by another thread (each one
// found in one wait reported in that round, in the order of watching, and a
// handle waited for nothing left alone), the folder's change notification,
// and the stop event set by a console control event (Ctrl+C through
// GenerateConsoleCtrlEvent). Every wait has a generous deadline: a loop
// that never wakes fails on that deadline, not on a speed.
#include <windows.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/win32_profiles.h"
#include "platform/win32/win32_service_loop.h"
#include "platform/win32/win32_stop_event.h"
#include "platform/win32/win32_text.h"

namespace {

using platform::Waitable;
using platform::win32::StopEvent;
using platform::win32::Win32ServiceLoop;

constexpr std::int64_t kDeadlineMs = 10000;

int failures = 0;

void Check(bool ok, const std::string& what) {
  std::printf("%s %s\n", ok ? "ok" : "FAIL", what.c_str());
  std::fflush(stdout);
  if (!ok) ++failures;
}

Waitable AsWaitable(HANDLE h) { return reinterpret_cast<Waitable>(h); }

// Runs the loop until it quits by itself or the deadline passes; false then.
bool RunWithDeadline(Win32ServiceLoop& loop) {
  bool late = false;
  auto deadline = loop.NewAlarm([&] {
    late = true;
    loop.Quit();
  });
  deadline->Set(std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs));
  loop.Run();
  return !late;
}

void Timers() {
  Win32ServiceLoop loop;
  std::vector<std::int64_t> ticks;
  std::unique_ptr<platform::WindowTimer> timer;
  timer = loop.NewTimer([&] {
    ticks.push_back(loop.NowMs());
    if (ticks.size() == 5) loop.Quit();
  });
  const std::int64_t start = loop.NowMs();
  timer->Start(40);
  const bool ended = RunWithDeadline(loop);
  Check(ended && ticks.size() == 5, "a timer of 40 ms ticks five times");
  // On the grid: the fifth tick is not before 200 ms after the start.
  Check(!ticks.empty() && ticks.back() - start >= 199, "the ticks keep their period: the fifth at " +
                                                          std::to_string(ticks.empty() ? 0 : ticks.back() - start) +
                                                          " ms");
}

void Handles() {
  Win32ServiceLoop loop;
  HANDLE first = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE second = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE muted = CreateEventW(nullptr, TRUE, TRUE, nullptr);  // signalled throughout
  std::vector<std::string> calls;
  int rounds = 0;
  const int mutedId = loop.Watch(AsWaitable(muted), [&] { calls.push_back("muted"); });
  loop.SetEvents(mutedId, 0);
  loop.Watch(AsWaitable(first), [&] {
    calls.push_back("first");
    ResetEvent(first);
  });
  loop.Watch(AsWaitable(second), [&] {
    calls.push_back("second");
    ResetEvent(second);
    loop.Quit();
  });
  loop.BeforeWait([&] { ++rounds; });
  // Both signalled before the wait: one wait, two calls.
  SetEvent(second);
  SetEvent(first);
  const bool ended = RunWithDeadline(loop);
  Check(ended, "signalled handles end the wait");
  Check(calls == std::vector<std::string>{"first", "second"},
        "both handles in the order of watching, the muted one not at all (" + std::to_string(calls.size()) +
            " calls)");
  Check(rounds <= 3, "no busy wait on a signalled handle waited for nothing (" + std::to_string(rounds) +
                         " rounds)");
  CloseHandle(first);
  CloseHandle(second);
  CloseHandle(muted);
}

void FolderWatch() {
  const std::string folder = platform::win32::ExeFolder() + "наблюдение\\";
  const std::wstring wide = platform::win32::FromUtf8(folder);
  CreateDirectoryW(wide.c_str(), nullptr);
  Win32ServiceLoop loop;
  int changes = 0;
  auto watch = loop.WatchFile(folder, "vr.ini", [&] {
    ++changes;
    loop.Quit();
  });
  Check(watch != nullptr, "a watch on a folder named in Cyrillic");
  if (!watch) return;
  std::thread writer([&] {
    Sleep(100);
    HANDLE h = CreateFileW((wide + L"vr.ini").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD n = 0;
    WriteFile(h, "[znah]\r\np1=1\r\n", 14, &n, nullptr);
    CloseHandle(h);
  });
  const bool ended = RunWithDeadline(loop);
  writer.join();
  Check(ended && changes >= 1, "a file written into the folder brings a call");
}

void ConsoleStop() {
  Win32ServiceLoop loop;
  StopEvent stop;
  const platform::Status opened = stop.Open(true);
  Check(opened.ok(), "the stop event and the console's handler: " + opened.ToString());
  StopEvent::Cause seen = StopEvent::Cause::None;
  loop.Watch(stop.Event(), [&] {
    seen = stop.Requested();
    loop.Quit();
  });
  // The caller sends the interrupt (SIGINT to the wine process, which Wine
  // hands on as Ctrl+C) once it reads this line.
  std::printf("waiting for Ctrl+C\n");
  std::fflush(stdout);
  const bool ended = RunWithDeadline(loop);
  Check(ended && seen == StopEvent::Cause::CtrlC, "Ctrl+C sets the stop event: " + StopEvent::Name(seen));
  stop.Stopped();
  // A second request keeps the first cause.
  stop.Request(StopEvent::Cause::ServiceStop);
  Check(stop.Requested() == StopEvent::Cause::CtrlC, "the first cause counts");
}

}  // namespace

int main() {
  Timers();
  Handles();
  FolderWatch();
  ConsoleStop();
  std::printf("%s\n", failures == 0 ? "service loop: all passed" : "service loop: FAILED");
  return failures == 0 ? 0 : 1;
}
