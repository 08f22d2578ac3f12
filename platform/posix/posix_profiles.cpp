#include "platform/posix/posix_profiles.h"

#include "platform/posix/files_folder.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace platform::posix {

std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

std::string ProgramFolder() {
  std::vector<char> buffer(256);
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return "./";
    if (static_cast<std::size_t>(n) < buffer.size()) {
      std::string path(buffer.data(), static_cast<std::size_t>(n));
      // An executable replaced while running reads as "<path> (deleted)";
      // the folder is the same.
      const std::string kDeleted = " (deleted)";
      if (path.size() > kDeleted.size() && path.compare(path.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0)
        path.resize(path.size() - kDeleted.size());
      std::size_t slash = path.rfind('/');
      if (slash == std::string::npos) return "./";
      return path.substr(0, slash + 1);
    }
    if (buffer.size() >= (1u << 20)) return "./";
    buffer.resize(buffer.size() * 2);
  }
}

PortableProfiles::Folders LinuxFolders() {
  PortableProfiles::Folders f;
  // Relative INI names (the program's own files) resolve in the files
  // folder: next to the program, or the user's configuration folder.
  f.files = FilesFolder();
  f.windows = "/etc/";
  const char* tmp = std::getenv("TMPDIR");
  f.temp = (tmp && tmp[0] == '/') ? WithSlash(tmp) : "/tmp/";
  f.system = "/usr/lib/";
  return f;
}

}  // namespace platform::posix
