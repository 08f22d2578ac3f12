#pragma once
// The Profiles service on POSIX systems: the INI files of platform/posix/
// ini_files.h, with bare file names resolved in the files folder.
//
// Linux has no Windows, temporary or system folder in the Windows sense;
// LinuxFolders() gives fixed stand-ins: "/etc/" for the Windows folder,
// $TMPDIR (or "/tmp/") for the temporary folder and "/usr/lib/" for the
// system folder, and the files folder of files_folder.h. The simulated
// platform gives folders of its own. Every folder ends in "/".

#include <string>

#include "platform/platform.h"
#include "platform/posix/files_folder.h"

namespace platform::posix {

class PosixProfiles : public Profiles {
 public:
  struct Folders {
    std::string files;  // each ends in "/"
    std::string windows;
    std::string temp;
    std::string system;
  };
  explicit PosixProfiles(Folders folders) : folders_(std::move(folders)) {}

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

// The folders of this process: the files folder where the program's
// relative INI names resolve, and the stand-ins above.
PosixProfiles::Folders LinuxFolders();

}  // namespace platform::posix
