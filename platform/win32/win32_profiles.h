#pragma once
// INI files through the Windows profile functions, and the folders the file
// names are resolved against.

#include <string>

#include "platform/platform.h"

namespace platform::win32 {

class Win32Profiles final : public Profiles {
 public:
  std::string FilesFolder() override;    // GetModuleFileNameA up to the last backslash
  std::string WindowsFolder() override;  // GetWindowsDirectoryA
  std::string TempFolder() override;     // GetTempPathA
  std::string SystemFolder() override;   // GetSystemDirectoryA
  std::string ReadString(const std::string& section, const std::string& key, const std::string& def,
                         std::size_t bufferSize, const std::string& file) override;
  int ReadInt(const std::string& section, const std::string& key, int def, const std::string& file) override;
  Status WriteString(const std::string& section, const std::string& key, const std::string* value,
                     const std::string& file) override;
};

}  // namespace platform::win32
