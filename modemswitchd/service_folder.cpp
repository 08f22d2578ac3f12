#include "modemswitchd/service_folder.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/posix/files_folder.h"
#include "platform/posix/folder_claim.h"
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

bool ClaimFolder(ServiceLampState& lampState, const std::string& folder, const DaemonLog& log, bool& held) {
  using Outcome = platform::posix::FolderClaim::Outcome;
  const platform::posix::FolderClaim claim = platform::posix::ClaimFilesFolder(lampState, folder);
  held = claim.outcome == Outcome::Held;
  if (claim.outcome == Outcome::HeldByAnother) {
    log.Line(platform::posix::FolderHeldText(platform::posix::Claimant::Service, claim.holder), {{"folder", folder}});
    return false;
  }
  if (claim.outcome == Outcome::NotHeld)
    log.Line({"Не удалось захватить файл состояния ({context}: {cause}): служба работает, но другие программы "
              "будут считать, что она не запущена.",
              "The state file cannot be held ({context}: {cause}): the service runs, but other programs see "
              "it as not running."},
             {{"context", claim.status.context()}, {"cause", log.Cause(claim.status)}});
  return true;
}

}  // namespace modemswitchd
