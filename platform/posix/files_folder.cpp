#include "platform/posix/files_folder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/posix/posix_error.h"

namespace platform::posix {

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

bool Absolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

std::string PasswdHome() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  struct passwd entry {};
  struct passwd* result = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) != 0 || result == nullptr ||
      result->pw_dir == nullptr)
    return {};
  return result->pw_dir;
}

// mkdir -p with the given mode for every folder it makes.
Status MakeFolders(const std::string& folder, mode_t mode) {
  std::string path;
  std::size_t pos = 0;
  while (pos < folder.size()) {
    std::size_t next = folder.find('/', pos + 1);
    if (next == std::string::npos) next = folder.size();
    path = folder.substr(0, next);
    pos = next;
    if (path.empty() || path == "/") continue;
    if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) return PosixError("create folder " + path, errno);
  }
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return PosixError("create folder " + folder, errno);
  if (!S_ISDIR(st.st_mode)) return PosixError("create folder " + folder, ENOTDIR);
  return Status::Ok();
}

}  // namespace

std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

std::string AbsolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char* here = ::getcwd(nullptr, 0);
  if (here == nullptr) return path;
  std::string absolute = WithSlash(here) + path;
  std::free(here);
  return absolute;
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

FilesLayout BuiltFilesLayout() {
#ifdef MODEMSWITCH_USER_CONFIG_FOLDER
  return FilesLayout::UserConfig;
#else
  return FilesLayout::NextToProgram;
#endif
}

FilesEnvironment FilesEnvironment::FromProcess() {
  FilesEnvironment env;
  env.programFolder = ProgramFolder();
  env.xdgConfigHome = Env("XDG_CONFIG_HOME");
  env.home = Env("HOME");
  if (!Absolute(env.home)) env.passwdHome = PasswdHome();
  return env;
}

std::string FilesFolderFor(FilesLayout layout, const FilesEnvironment& env) {
  if (layout == FilesLayout::NextToProgram) return env.programFolder;
  // The XDG base directory rule: a relative XDG_CONFIG_HOME is invalid and
  // ignored.
  if (Absolute(env.xdgConfigHome)) return WithSlash(env.xdgConfigHome) + "modemswitch/";
  std::string home = Absolute(env.home) ? env.home : env.passwdHome;
  if (!Absolute(home)) return {};
  return WithSlash(home) + ".config/modemswitch/";
}

std::string FilesFolder() { return FilesFolderFor(BuiltFilesLayout(), FilesEnvironment::FromProcess()); }

Status PrepareFilesFolder(FilesLayout layout, const std::string& folder) {
  if (layout == FilesLayout::NextToProgram) return Status::Ok();
  if (folder.empty()) return PosixError("find the home folder", ENOENT);
  const std::string path = folder.size() > 1 && folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) return PosixError("use " + path + " as the files folder", ENOTDIR);
    return Status::Ok();
  }
  if (errno != ENOENT) return PosixError("use " + path + " as the files folder", errno);
  return MakeFolders(path, 0700);
}

}  // namespace platform::posix
