/*
 * Passes profile reads and writes on to the INI file functions, which take the file first, and
 * builds the set of folders used on Linux. Nothing is cached here: each call goes to the file
 * functions anew.
 */
#include "platform/posix/posix_profiles.h"

#include <cstdlib>

#include "platform/posix/ini_files.h"

namespace platform::posix {

std::string PosixProfiles::ReadString(const std::string& section, const std::string& key, const std::string& def,
                                      std::size_t bufferSize, const std::string& file) {
  return ini::ReadString(file, section, key, def, bufferSize);
}

int PosixProfiles::ReadInt(const std::string& section, const std::string& key, int def, const std::string& file) {
  return ini::ReadInt(file, section, key, def);
}

Status PosixProfiles::WriteString(const std::string& section, const std::string& key, const std::string* value,
                                  const std::string& file) {
  return ini::WriteString(file, section, key, value);
}

PosixProfiles::Folders LinuxFolders() {
  PosixProfiles::Folders f;
  f.files = FilesFolder();
  f.windows = "/etc/";
  const char* tmp = std::getenv("TMPDIR");
  // An unset, empty or relative TMPDIR gives /tmp/, while /var/tmp becomes /var/tmp/.
  f.temp = (tmp && tmp[0] == '/') ? WithSlash(tmp) : "/tmp/";
  f.system = "/usr/lib/";
  return f;
}

}  // namespace platform::posix
