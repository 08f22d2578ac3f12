#include "platform/posix/files_folder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/posix/posix_profiles.h"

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
bool MakeFolders(const std::string& folder, mode_t mode) {
  std::string path;
  std::size_t pos = 0;
  while (pos < folder.size()) {
    std::size_t next = folder.find('/', pos + 1);
    if (next == std::string::npos) next = folder.size();
    path = folder.substr(0, next);
    pos = next;
    if (path.empty() || path == "/") continue;
    if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) return false;
  }
  struct stat st {};
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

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

bool PrepareFilesFolder(FilesLayout layout, const std::string& folder) {
  if (layout == FilesLayout::NextToProgram || folder.empty()) return true;
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  return MakeFolders(folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder, 0700);
}

}  // namespace platform::posix
