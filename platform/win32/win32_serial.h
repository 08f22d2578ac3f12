#pragma once
// Serial ports through the Windows communication functions, one call per
// interface method, arguments passed on unchanged.

#include <windows.h>

#include <memory>
#include <string>

#include "platform/platform.h"

namespace platform::win32 {

class Win32SerialHandle final : public SerialHandle {
 public:
  explicit Win32SerialHandle(HANDLE handle);
  ~Win32SerialHandle() override;  // CloseHandle
  Win32SerialHandle(const Win32SerialHandle&) = delete;
  Win32SerialHandle& operator=(const Win32SerialHandle&) = delete;

  bool GetState() override;                             // GetCommState
  bool BuildState(const std::string& settings) override;  // BuildCommDCBA, same block
  bool SetState() override;                             // SetCommState
  bool SetTimeouts(const CommTimeouts& timeouts) override;
  bool Write(const std::string& bytes, std::uint32_t& written) override;
  Status LastError() const override { return lastError_; }

  HANDLE Native() const { return handle_; }
  const DCB& ControlBlock() const { return dcb_; }

 private:
  // Records GetLastError() for the call that just failed.
  bool Fail(const char* call);

  HANDLE handle_;
  DCB dcb_{};
  Status lastError_;
};

class Win32Serial final : public SerialPorts {
 public:
  // CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, no security,
  // OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, no template).
  std::unique_ptr<SerialHandle> Open(const std::string& deviceName) override;
  Status LastError() const override { return lastError_; }

 private:
  Status lastError_;
};

}  // namespace platform::win32
