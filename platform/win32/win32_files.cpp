#include "platform/win32/win32_files.h"

#include <windows.h>

#include <algorithm>

#include "platform/win32/win32_status.h"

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

}  // namespace platform::win32
