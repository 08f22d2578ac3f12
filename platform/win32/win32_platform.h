#pragma once
// The whole Win32 platform: message loop and window timers, windows and
// controls, serial ports, profile files and the restart request, installed
// as the platform services for the lifetime of the returned object.

#include <memory>

#include "platform/win32/win32_loop.h"
#include "platform/win32/win32_profiles.h"
#include "platform/win32/win32_restart.h"
#include "platform/win32/win32_serial.h"
#include "platform/win32/win32_ui.h"

namespace platform::win32 {

class Win32Platform {
 public:
  Win32Platform();
  ~Win32Platform();  // uninstalls
  Win32Platform(const Win32Platform&) = delete;
  Win32Platform& operator=(const Win32Platform&) = delete;

  Win32Loop loop;
  Win32Ui ui;
  Win32Serial serial;
  Win32Profiles profiles;
  Win32Restart restart;
};

std::unique_ptr<Win32Platform> InstallWin32Platform();

}  // namespace platform::win32
