#include "platform/win32/win32_files.h"

#include <windows.h>

#include <algorithm>

#include "platform/win32/win32_status.h"
#include "platform/win32/win32_text.h"

namespace platform::win32 {

Status ReadWhole(void* handle, const std::string& path, std::string& out, std::size_t limit) {
  char buf[65536];
  std::size_t got = 0;
  while (got < limit) {
    const DWORD want = static_cast<DWORD>(std::min(sizeof buf, limit - got));
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<unsigned long long>(got) & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<unsigned long long>(got) >> 32);
    DWORD n = 0;
    if (!ReadFile(static_cast<HANDLE>(handle), buf, want, &n, &at)) {
      const DWORD err = GetLastError();
      // A read that starts at the end of the file, on a handle opened
      // without FILE_FLAG_OVERLAPPED, says so as an error.
      if (err == ERROR_HANDLE_EOF) break;
      return Win32Error("read " + path, err);
    }
    if (n == 0) break;
    out.append(buf, n);
    got += n;
  }
  return Status::Ok();
}

std::string AbsolutePath(const std::string& path) {
  const std::wstring wide = FromUtf8(path);
  DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (n == 0) return path;
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (n == 0 || n >= full.size()) return path;
  full.resize(n);
  return ToUtf8(full);
}

bool WriteAll(void* handle, std::string_view text) {
  while (!text.empty()) {
    const DWORD want = text.size() > MAXDWORD ? MAXDWORD : static_cast<DWORD>(text.size());
    DWORD n = 0;
    if (!WriteFile(static_cast<HANDLE>(handle), text.data(), want, &n, nullptr) || n == 0) return false;
    text.remove_prefix(n);
  }
  return true;
}

}  // namespace platform::win32

namespace platform::win32 {

void* OpenFolderChanges(const std::string& folder) {
  std::wstring wide = FromUtf8(folder);
  if (wide.empty()) wide = L".";
  const HANDLE handle = FindFirstChangeNotificationW(
      wide.c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE);
  return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

void WriteText(void* handle, const std::string& text) {
  HANDLE h = static_cast<HANDLE>(handle);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return;
  DWORD mode = 0;
  if (GetConsoleMode(h, &mode)) {
    const std::wstring wide = FromUtf8(text);
    DWORD done = 0;
    WriteConsoleW(h, wide.data(), static_cast<DWORD>(wide.size()), &done, nullptr);
    return;
  }
  WriteAll(h, text);
}

}  // namespace platform::win32
