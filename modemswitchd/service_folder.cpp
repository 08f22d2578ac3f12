#include "modemswitchd/service_folder.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/posix/files_folder.h"
#include "platform/posix/posix_profiles.h"

namespace modemswitchd {

std::optional<std::string> ChooseFolder(const std::optional<std::string>& option, const DaemonLog& log) {
  if (option) {
    const std::string folder = platform::posix::WithSlash(platform::posix::AbsolutePath(*option));
    struct stat st {};
    int err = 0;
    if (::stat(folder.c_str(), &st) != 0)
      err = errno;
    else if (!S_ISDIR(st.st_mode))
      err = ENOTDIR;
    if (err != 0) {
      log.Line({"Папку {folder} нельзя использовать: {cause}.", "The folder {folder} cannot be used: {cause}."},
               {{"folder", folder}, {"cause", log.Cause(err)}});
      return std::nullopt;
    }
    return folder;
  }
  const std::string folder = platform::posix::LinuxFolders().files;
  const platform::Status made = platform::posix::PrepareFilesFolder(platform::posix::BuiltFilesLayout(), folder);
  if (!made.ok()) {
    log.Line({"Рабочую папку нельзя использовать: {context}: {cause}.",
              "The files folder cannot be used: {context}: {cause}."},
             {{"context", made.context()}, {"cause", log.Cause(made)}});
    return std::nullopt;
  }
  return folder;
}

}  // namespace modemswitchd
