#include "platform/win32/win32_service_loop.h"

#include <windows.h>

#include <algorithm>

#include "platform/win32/win32_status.h"
#include "platform/win32/win32_files.h"
#include "platform/win32/win32_text.h"

namespace platform::win32 {

namespace {

constexpr std::int64_t kNsPerMs = 1000000;

// A change notification on one folder, watched by the loop like any handle.
class Win32ServiceFileWatch final : public FileWatch {
 public:
  Win32ServiceFileWatch(ServiceLoop& loop, HANDLE handle, std::function<void()> onChange)
      : loop_(loop), handle_(handle), onChange_(std::move(onChange)) {
    id_ = loop_.Watch(reinterpret_cast<Waitable>(handle_), [this] { Signalled(); });
  }
  ~Win32ServiceFileWatch() override {
    Stop();
    FindCloseChangeNotification(handle_);
  }
  Win32ServiceFileWatch(const Win32ServiceFileWatch&) = delete;
  Win32ServiceFileWatch& operator=(const Win32ServiceFileWatch&) = delete;

 private:
  void Stop() {
    if (id_ == 0) return;
    loop_.Unwatch(id_);
    id_ = 0;
  }
  // Armed again for the next change first, then the call (which may destroy
  // this watch; it runs on its own copy).
  void Signalled() {
    // The folder is gone or no longer watched: the handle leaves the wait.
    if (!FindNextChangeNotification(handle_)) Stop();
    std::function<void()> onChange = onChange_;
    if (onChange) onChange();
  }

  ServiceLoop& loop_;
  HANDLE handle_;
  std::function<void()> onChange_;
  int id_ = 0;
};

}  // namespace

Win32ServiceLoop::Win32ServiceLoop() {
  LARGE_INTEGER frequency{};
  if (QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0) ticksPerSecond_ = frequency.QuadPart;
}

Win32ServiceLoop::~Win32ServiceLoop() = default;

std::unique_ptr<FileWatch> Win32ServiceLoop::WatchFile(const std::string& folder, const std::string&,
                                                       std::function<void()> onChange) {
  const HANDLE handle = OpenFolderChanges(folder);
  if (!handle) return nullptr;
  return std::make_unique<Win32ServiceFileWatch>(*this, handle, std::move(onChange));
}

std::int64_t Win32ServiceLoop::NowNs() const {
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  // Whole seconds and the rest apart, so that the product cannot overflow.
  const std::int64_t seconds = now.QuadPart / ticksPerSecond_;
  const std::int64_t rest = now.QuadPart % ticksPerSecond_;
  return seconds * 1000000000 + rest * 1000000000 / ticksPerSecond_;
}

Status Win32ServiceLoop::WaitFor(std::vector<Waiting>& objects, std::int64_t deadlineNs) {
  // The timeout in whole milliseconds, rounded up: a wait that ended a
  // little before the due time would only wait again.
  DWORD timeout = INFINITE;
  if (deadlineNs >= 0) {
    const std::int64_t left = std::max<std::int64_t>(0, deadlineNs - NowNs());
    timeout = static_cast<DWORD>(std::min<std::int64_t>((left + kNsPerMs - 1) / kNsPerMs, INFINITE - 1));
  }
  // An object waited for nothing stays out of the wait, as poll() leaves
  // a descriptor without events alone.
  handles_.clear();
  places_.clear();
  for (std::size_t i = 0; i < objects.size(); ++i) {
    objects[i].ready = 0;
    if (objects[i].events == 0 || handles_.size() >= MAXIMUM_WAIT_OBJECTS) continue;
    handles_.push_back(reinterpret_cast<HANDLE>(objects[i].what));
    places_.push_back(i);
  }
  const DWORD count = static_cast<DWORD>(handles_.size());
  if (count == 0) {
    SleepEx(timeout, FALSE);
    return Status::Ok();
  }
  const DWORD woke = WaitForMultipleObjects(count, handles_.data(), FALSE, timeout);
  if (woke == WAIT_FAILED) return Win32Error("WaitForMultipleObjects", GetLastError());
  if (woke == WAIT_TIMEOUT) return Status::Ok();
  DWORD first = count;
  if (woke < WAIT_OBJECT_0 + count)
    first = woke - WAIT_OBJECT_0;
  else if (woke >= WAIT_ABANDONED_0 && woke < WAIT_ABANDONED_0 + count)
    first = woke - WAIT_ABANDONED_0;
  if (first == count) return Status::Ok();
  // The wait names the lowest signalled handle only; the later ones are
  // asked one by one, so that a busy first handle cannot starve them.
  const auto readyFor = [](const Waiting& w) { return w.events & (kReadable | kWritable); };
  Waiting& woken = objects[places_[first]];
  woken.ready = readyFor(woken);
  for (DWORD i = first + 1; i < count; ++i) {
    const DWORD one = WaitForSingleObject(handles_[i], 0);
    Waiting& w = objects[places_[i]];
    if (one == WAIT_OBJECT_0 || one == WAIT_ABANDONED) w.ready = readyFor(w);
  }
  return Status::Ok();
}

}  // namespace platform::win32
