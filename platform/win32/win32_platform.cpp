/*
 * Installs pointers to the object's own members as services, and an empty set before those members
 * are destroyed.
 */
#include "platform/win32/win32_platform.h"

namespace platform::win32 {

Win32Platform::Win32Platform() { Install(Services{&loop, &ui, &serial, &profiles, &restart}); }

Win32Platform::~Win32Platform() { Install(Services{}); }

std::unique_ptr<Win32Platform> InstallWin32Platform() { return std::make_unique<Win32Platform>(); }

}  // namespace platform::win32
