// The claim on the files folder, the same on every system; each system's
// claim and sentences come from its backend.
#include "modemswitchd/service_folder.h"
#ifdef _WIN32
#include "platform/win32/win32_folder_claim.h"
namespace system_claim = platform::win32;
#else
#include "platform/posix/folder_claim.h"
namespace system_claim = platform::posix;
#endif

namespace modemswitchd {

bool ClaimFolder(ServiceLampState& lampState, const std::string& folder, const DaemonLog& log, bool& held) {
  using Outcome = platform::FolderClaim::Outcome;
  const platform::FolderClaim claim = system_claim::ClaimFilesFolder(lampState, folder);
  held = claim.outcome == Outcome::Held;
  if (claim.outcome == Outcome::HeldByAnother) {
    log.Line(system_claim::FolderHeldText(platform::Claimant::Service, claim.holder), {{"folder", folder}});
    return false;
  }
  if (claim.outcome == Outcome::NotHeld)
    log.Line({"Не удалось заблокировать файл состояния ({context}: {cause}): служба работает, но другие программы "
              "будут считать, что она не запущена.",
              "The state file cannot be held ({context}: {cause}): the service runs, but other programs see "
              "it as not running."},
             {{"context", claim.status.context()}, {"cause", log.Cause(claim.status)}});
  return true;
}

}  // namespace modemswitchd
