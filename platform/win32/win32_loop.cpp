/*
 * Runs the thread's message loop and turns WM_TIMER messages into callbacks. A timer enters itself
 * in the loop's map under its id, TimerProc looks the id up there and calls Tick, and the timer's
 * destructor takes the entry out. Timers use the loop's window and map even while being destroyed,
 * so the loop must outlive them.
 */
#include "platform/win32/win32_loop.h"

#include <algorithm>

namespace platform::win32 {

namespace {
const wchar_t kTimerClass[] = L"ModemSwitch.Timers";

HINSTANCE Module() { return GetModuleHandleW(nullptr); }
}  // namespace

Win32Timer::Win32Timer(Win32Loop& loop, UINT_PTR id, std::function<void()> onTick)
    : loop_(loop), id_(id), onTick_(std::move(onTick)) {
  loop_.timers_[id_] = this;
}

Win32Timer::~Win32Timer() {
  Stop();
  loop_.timers_.erase(id_);
}

void Win32Timer::Start(int periodMs) {
  // Zero and negative periods become 1; cast as it is, -1 would turn into 4294967295.
  SetTimer(loop_.window_, id_, static_cast<UINT>(std::max(periodMs, 1)), nullptr);
  running_ = true;
}

void Win32Timer::Stop() {
  if (running_) KillTimer(loop_.window_, id_);
  running_ = false;
}

void Win32Timer::Tick() {
  // KillTimer leaves a WM_TIMER that is already queued where it is.
  if (!running_ || !onTick_) return;
  // The handler may destroy this timer; it runs on its own copy.
  std::function<void()> tick = onTick_;
  // No member may be touched after this call, since the timer may be gone.
  tick();
}

Win32Loop::Win32Loop() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = &Win32Loop::TimerProc;
  wc.hInstance = Module();
  wc.lpszClassName = kTimerClass;
  RegisterClassExW(&wc);  // a second loop finds the class there already
  window_ = CreateWindowExW(0, kTimerClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, Module(), this);
}

Win32Loop::~Win32Loop() {
  if (window_) DestroyWindow(window_);
}

LRESULT CALLBACK Win32Loop::TimerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lp);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  } else if (msg == WM_TIMER) {
    auto* loop = reinterpret_cast<Win32Loop*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (loop) {
      auto it = loop->timers_.find(static_cast<UINT_PTR>(wp));
      // The iterator is not used after Tick, whose handler may have erased the entry.
      if (it != loop->timers_.end()) it->second->Tick();
    }
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

void Win32Loop::Run() {
  MSG msg;
  for (;;) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    // 0 stands for WM_QUIT and -1 for an error; both end the loop.
    if (got == 0 || got == -1) break;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void Win32Loop::Quit() { PostQuitMessage(0); }

std::unique_ptr<WindowTimer> Win32Loop::NewTimer(std::function<void()> onTick) {
  return std::make_unique<Win32Timer>(*this, nextId_++, std::move(onTick));
}

std::int64_t Win32Loop::NowMs() const { return static_cast<std::int64_t>(GetTickCount64()); }

}  // namespace platform::win32
