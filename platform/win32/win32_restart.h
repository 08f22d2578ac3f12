#pragma once
// The shutdown right of this process and the restart request, through the
// access token and ExitWindowsEx.

#include <string>

#include "platform/platform.h"

namespace platform::win32 {

class Win32Restart final : public Restart {
 public:
  bool SetPrivilegeState(const std::string& privilege, bool on) override;
  void RequestRestart(unsigned flags) override;  // ExitWindowsEx(flags, 0)
};

}  // namespace platform::win32
