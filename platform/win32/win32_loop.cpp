#include "platform/win32/win32_loop.h"

#include <algorithm>
#include <vector>

#include "platform/win32/win32_files.h"
#include "platform/win32/win32_text.h"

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

// A change notification handle on the folder; the loop waits on it beside
// the message queue and calls onChange when it is signalled.
class Win32FileWatch final : public FileWatch {
 public:
  Win32FileWatch(Win32Loop& loop, UINT_PTR id, HANDLE handle, std::function<void()> onChange)
      : loop_(loop), id_(id), handle_(handle), onChange_(std::move(onChange)) {
    loop_.watches_[id_] = this;
  }
  ~Win32FileWatch() override {
    loop_.watches_.erase(id_);
    FindCloseChangeNotification(handle_);
  }
  Win32FileWatch(const Win32FileWatch&) = delete;
  Win32FileWatch& operator=(const Win32FileWatch&) = delete;

  HANDLE Handle() const { return handle_; }
  // Signalled: wait for the next change, then call (which may destroy this
  // watch; the call runs on its own copy).
  void Signalled() {
    if (!FindNextChangeNotification(handle_)) {
      // The folder is gone or no longer watched: the caller's own periodic
      // look goes on; the handle stays out of the wait.
      broken_ = true;
    }
    std::function<void()> onChange = onChange_;
    if (onChange) onChange();
  }
  bool Broken() const { return broken_; }

 private:
  Win32Loop& loop_;
  UINT_PTR id_;
  HANDLE handle_;
  std::function<void()> onChange_;
  bool broken_ = false;
};

std::unique_ptr<FileWatch> Win32Loop::WatchFile(const std::string& folder, const std::string&,
                                                std::function<void()> onChange) {
  // The folder is UTF-8, as every path of this backend.
  const HANDLE handle = OpenFolderChanges(folder);
  if (!handle) return nullptr;
  return std::make_unique<Win32FileWatch>(*this, nextId_++, handle, std::move(onChange));
}

void Win32Loop::Run() {
  MSG msg;
  for (;;) {
    // At most MAXIMUM_WAIT_OBJECTS - 1 handles beside the queue; this
    // program has one watch.
    std::vector<HANDLE> handles;
    std::vector<UINT_PTR> ids;
    for (const auto& [id, watch] : watches_) {
      if (watch->Broken() || handles.size() + 1 >= MAXIMUM_WAIT_OBJECTS) continue;
      handles.push_back(watch->Handle());
      ids.push_back(id);
    }
    const DWORD count = static_cast<DWORD>(handles.size());
    const DWORD woke = MsgWaitForMultipleObjectsEx(count, handles.empty() ? nullptr : handles.data(), INFINITE,
                                                   QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (woke < WAIT_OBJECT_0 + count) {
      // Looked up again: an earlier call may have ended this watch.
      auto it = watches_.find(ids[woke - WAIT_OBJECT_0]);
      if (it != watches_.end()) it->second->Signalled();
      // The queue's turn after every call: a folder that changes without
      // pause (another program writing beside us) would otherwise keep the
      // lowest handle signalled and the window would never be drawn again.
    }
    if (woke == WAIT_FAILED) {
      // Should not happen; the messages still get through.
      const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
      if (got == 0 || got == -1) return;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
      continue;
    }
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) return;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

void Win32Loop::Quit() { PostQuitMessage(0); }

std::unique_ptr<WindowTimer> Win32Loop::NewTimer(std::function<void()> onTick) {
  return std::make_unique<Win32Timer>(*this, nextId_++, std::move(onTick));
}

std::int64_t Win32Loop::NowMs() const { return static_cast<std::int64_t>(GetTickCount64()); }

}  // namespace platform::win32
