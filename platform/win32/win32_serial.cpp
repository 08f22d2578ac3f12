#include "platform/win32/win32_serial.h"

#include <limits>

#include "platform/win32/win32_status.h"

namespace platform::win32 {

Win32SerialHandle::Win32SerialHandle(HANDLE handle) : handle_(handle) { dcb_.DCBlength = sizeof(DCB); }

Win32SerialHandle::~Win32SerialHandle() { CloseHandle(handle_); }

bool Win32SerialHandle::Fail(const char* call) {
  lastError_ = Win32Error(call, GetLastError());
  return false;
}

bool Win32SerialHandle::GetState() { return GetCommState(handle_, &dcb_) != 0 || Fail("GetCommState"); }

bool Win32SerialHandle::BuildState(const std::string& settings) {
  return BuildCommDCBA(settings.c_str(), &dcb_) != 0 || Fail("BuildCommDCB");
}

bool Win32SerialHandle::SetState() { return SetCommState(handle_, &dcb_) != 0 || Fail("SetCommState"); }

bool Win32SerialHandle::SetTimeouts(const CommTimeouts& t) {
  COMMTIMEOUTS native{};
  native.ReadIntervalTimeout = t.ReadIntervalTimeout;
  native.ReadTotalTimeoutMultiplier = t.ReadTotalTimeoutMultiplier;
  native.ReadTotalTimeoutConstant = t.ReadTotalTimeoutConstant;
  native.WriteTotalTimeoutMultiplier = t.WriteTotalTimeoutMultiplier;
  native.WriteTotalTimeoutConstant = t.WriteTotalTimeoutConstant;
  return SetCommTimeouts(handle_, &native) != 0 || Fail("SetCommTimeouts");
}

bool Win32SerialHandle::Write(const std::string& bytes, std::uint32_t& written) {
  DWORD count = 0;
  // A text longer than one write can carry is cut to what DWORD holds.
  const DWORD length = bytes.size() > std::numeric_limits<DWORD>::max() ? std::numeric_limits<DWORD>::max()
                                                                         : static_cast<DWORD>(bytes.size());
  const BOOL ok = WriteFile(handle_, bytes.data(), length, &count, nullptr);
  written = count;
  return ok != 0 || Fail("WriteFile");
}

std::unique_ptr<SerialHandle> Win32Serial::Open(const std::string& deviceName) {
  HANDLE h = CreateFileA(deviceName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    lastError_ = Win32Error("CreateFile " + deviceName, GetLastError());
    return nullptr;
  }
  lastError_ = Status::Ok();
  return std::make_unique<Win32SerialHandle>(h);
}

}  // namespace platform::win32
