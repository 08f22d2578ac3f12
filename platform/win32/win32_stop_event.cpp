#include "platform/win32/win32_stop_event.h"

#include <windows.h>

#include "platform/win32/win32_status.h"

namespace platform::win32 {

namespace {

// The system's own limit for the console closed is five seconds; the
// handler gives the program a little less.
constexpr DWORD kStopPatienceMs = 4500;

std::atomic<StopEvent*> openStop{nullptr};

BOOL WINAPI ConsoleHandler(DWORD type) {
  StopEvent* stop = openStop.load();
  if (!stop) return FALSE;
  using Cause = StopEvent::Cause;
  Cause cause = Cause::None;
  switch (type) {
    case CTRL_C_EVENT:
      stop->Request(Cause::CtrlC);
      return TRUE;
    case CTRL_BREAK_EVENT:
      stop->Request(Cause::CtrlBreak);
      return TRUE;
    case CTRL_CLOSE_EVENT:
      cause = Cause::ConsoleClosed;
      break;
    case CTRL_LOGOFF_EVENT:
      cause = Cause::LogOff;
      break;
    case CTRL_SHUTDOWN_EVENT:
      cause = Cause::Shutdown;
      break;
    default:
      return FALSE;
  }
  stop->Request(cause);
  // The process ends when this returns: the program's stop first.
  stop->AwaitStopped(kStopPatienceMs);
  return TRUE;
}

}  // namespace

StopEvent::~StopEvent() {
  Stopped();
  if (handler_) SetConsoleCtrlHandler(&ConsoleHandler, FALSE);
  StopEvent* self = this;
  openStop.compare_exchange_strong(self, nullptr);
  // A handler of a console closed may still be in its wait on stopped_ (the
  // process ends in a moment anyway): then the handles stay open.
  const Cause cause = Requested();
  if (cause == Cause::ConsoleClosed || cause == Cause::LogOff || cause == Cause::Shutdown) return;
  if (event_) CloseHandle(static_cast<HANDLE>(event_));
  if (stopped_) CloseHandle(static_cast<HANDLE>(stopped_));
}

Status StopEvent::Open(bool console) {
  if (!event_) event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!event_) return Win32Error("CreateEventW", GetLastError());
  if (!stopped_) stopped_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!stopped_) return Win32Error("CreateEventW", GetLastError());
  openStop.store(this);
  if (console && !handler_) {
    if (!SetConsoleCtrlHandler(&ConsoleHandler, TRUE)) return Win32Error("SetConsoleCtrlHandler", GetLastError());
    handler_ = true;
  }
  return Status::Ok();
}

Waitable StopEvent::Event() const { return reinterpret_cast<Waitable>(event_); }

void StopEvent::Request(Cause cause) {
  int none = static_cast<int>(Cause::None);
  cause_.compare_exchange_strong(none, static_cast<int>(cause));
  if (event_) SetEvent(static_cast<HANDLE>(event_));
}

StopEvent::Cause StopEvent::Requested() const { return static_cast<Cause>(cause_.load()); }

void StopEvent::Stopped() {
  if (stopped_) SetEvent(static_cast<HANDLE>(stopped_));
}

void StopEvent::AwaitStopped(unsigned long ms) const {
  if (stopped_) WaitForSingleObject(static_cast<HANDLE>(stopped_), ms);
}

std::string StopEvent::Name(Cause cause) {
  switch (cause) {
    case Cause::CtrlC:
      return "Ctrl+C";
    case Cause::CtrlBreak:
      return "Ctrl+Break";
    case Cause::ConsoleClosed:
      return "CTRL_CLOSE_EVENT";
    case Cause::LogOff:
      return "CTRL_LOGOFF_EVENT";
    case Cause::Shutdown:
      return "CTRL_SHUTDOWN_EVENT";
    case Cause::ServiceStop:
      return "SERVICE_CONTROL_STOP";
    case Cause::None:
      break;
  }
  return "";
}

}  // namespace platform::win32
