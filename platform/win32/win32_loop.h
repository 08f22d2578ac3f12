#pragma once
// The Windows message loop and window timers. Timer ticks are WM_TIMER
// messages of a hidden message-only window, one timer id per WindowTimer, so
// they arrive through the loop one after the other like every other message.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace platform::win32 {

class Win32Loop;

class Win32Timer final : public WindowTimer {
 public:
  Win32Timer(Win32Loop& loop, UINT_PTR id, std::function<void()> onTick);
  ~Win32Timer() override;
  Win32Timer(const Win32Timer&) = delete;
  Win32Timer& operator=(const Win32Timer&) = delete;

  // SetTimer on the same id again restarts the phase. The system keeps the
  // ticks on the period grid it set up, so they do not drift; periods below
  // the system's minimum (10 ms) are raised to it.
  void Start(int periodMs) override;
  void Stop() override;
  bool IsRunning() const override { return running_; }

 private:
  friend class Win32Loop;
  void Tick();

  Win32Loop& loop_;
  UINT_PTR id_;
  std::function<void()> onTick_;
  bool running_ = false;
};

class Win32FileWatch;

class Win32Loop final : public EventLoop {
 public:
  Win32Loop();
  ~Win32Loop() override;
  Win32Loop(const Win32Loop&) = delete;
  Win32Loop& operator=(const Win32Loop&) = delete;

  // Messages (TranslateMessage, DispatchMessage) until WM_QUIT; with file
  // watches, MsgWaitForMultipleObjectsEx waits for a message or a change
  // notification, whichever comes first.
  void Run() override;
  void Quit() override;  // PostQuitMessage
  std::unique_ptr<WindowTimer> NewTimer(std::function<void()> onTick) override;
  std::int64_t NowMs() const override;  // GetTickCount64
  // FindFirstChangeNotificationW on the folder (a change to any of its
  // files wakes the loop; the caller looks at its own file); null when the
  // folder gives no notifications.
  std::unique_ptr<FileWatch> WatchFile(const std::string& folder, const std::string& name,
                                       std::function<void()> onChange) override;

  HWND TimerWindow() const { return window_; }

 private:
  friend class Win32Timer;
  friend class Win32FileWatch;
  static LRESULT CALLBACK TimerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

  HWND window_ = nullptr;
  UINT_PTR nextId_ = 1;  // ids are never reused, so a late tick of a gone timer finds nothing
  std::map<UINT_PTR, Win32Timer*> timers_;
  std::map<UINT_PTR, Win32FileWatch*> watches_;  // by id, never reused
};

}  // namespace platform::win32
