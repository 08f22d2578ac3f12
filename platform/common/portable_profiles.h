#pragma once
// The Profiles service on the portable INI code, for every backend that has
// no profile functions of its own.

#include <string>

#include "platform/platform.h"

namespace platform {

class PortableProfiles : public Profiles {
 public:
  struct Folders {
    std::string files;  // each ends in the path separator
    std::string windows;
    std::string temp;
    std::string system;
  };
  explicit PortableProfiles(Folders folders) : folders_(std::move(folders)) {}

  std::string FilesFolder() override { return folders_.files; }
  std::string WindowsFolder() override { return folders_.windows; }
  std::string TempFolder() override { return folders_.temp; }
  std::string SystemFolder() override { return folders_.system; }
  std::string ReadString(const std::string& section, const std::string& key, const std::string& def,
                         std::size_t bufferSize, const std::string& file) override;
  int ReadInt(const std::string& section, const std::string& key, int def, const std::string& file) override;
  Status WriteString(const std::string& section, const std::string& key, const std::string* value,
                     const std::string& file) override;

 private:
  Folders folders_;
};

}  // namespace platform
