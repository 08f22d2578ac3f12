#pragma once
// INI files through the Windows profile functions, and the folders the file
// names are resolved against. Every call is a wide one: names of files and
// folders cross the Profiles interface as UTF-8, so that a folder of any name
// works under any ANSI code page; sections, keys and values are converted
// with the ANSI code page, as the ANSI profile functions convert them, so
// that the files get exactly the bytes those functions would write.

#include <string>

#include "platform/platform.h"
#include "platform/status.h"

namespace platform::win32 {

// The folder of the running .exe (GetModuleFileNameW up to the last
// backslash), UTF-8, ending in a backslash; empty when the system does not
// say. The one place that asks: modemswitch.exe keeps its INI files and its
// lamp state file there, and the request tool finds them there.
std::string ExeFolder();

// The folder with a backslash at its end (a slash counts as one).
std::string WithBackslash(std::string folder);

class Win32Profiles final : public Profiles {
 public:
  Win32Profiles() = default;
  // With another files folder (UTF-8, ending in a backslash) than the
  // program's own: the service's --folder.
  explicit Win32Profiles(std::string filesFolder) : filesFolder_(std::move(filesFolder)) {}

  std::string FilesFolder() override;    // the folder given, else ExeFolder()
  std::string WindowsFolder() override;  // GetWindowsDirectoryW
  std::string TempFolder() override;     // GetTempPathW
  std::string SystemFolder() override;   // GetSystemDirectoryW
  std::string ReadString(const std::string& section, const std::string& key, const std::string& def,
                         std::size_t bufferSize, const std::string& file) override;
  int ReadInt(const std::string& section, const std::string& key, int def, const std::string& file) override;
  // WritePrivateProfileStringW's result, with GetLastError and its text.
  Status WriteString(const std::string& section, const std::string& key, const std::string* value,
                     const std::string& file) override;

 private:
  std::string filesFolder_;
};

}  // namespace platform::win32
