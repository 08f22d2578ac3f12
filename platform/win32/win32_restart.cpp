#include "platform/win32/win32_restart.h"

#include <windows.h>

namespace platform::win32 {

bool Win32Restart::SetPrivilegeState(const std::string& privilege, bool on) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return false;
  TOKEN_PRIVILEGES wanted{};
  wanted.PrivilegeCount = 1;
  bool result = false;
  if (LookupPrivilegeValueA(nullptr, privilege.c_str(), &wanted.Privileges[0].Luid)) {
    wanted.Privileges[0].Attributes = on ? SE_PRIVILEGE_ENABLED : 0;
    TOKEN_PRIVILEGES previous{};  // 16 bytes: the count and one entry
    static_assert(sizeof(TOKEN_PRIVILEGES) == 16);
    DWORD returnLength = 0;
    result = AdjustTokenPrivileges(token, FALSE, &wanted, sizeof(previous), &previous, &returnLength) != 0;
  }
  CloseHandle(token);
  return result;
}

void Win32Restart::RequestRestart(unsigned flags) { ExitWindowsEx(flags, 0); }

}  // namespace platform::win32
