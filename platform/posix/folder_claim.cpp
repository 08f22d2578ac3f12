#include "platform/posix/folder_claim.h"

namespace platform::posix {

FolderClaim ClaimFilesFolder(PosixLampStatePublisher& lampState, const std::string& folder) {
  return ClaimFolderWith(lampState, folder, &HeldByAnother, &HolderOf);
}

Text FolderHeldText(Claimant claimant, const std::string& holder) {
  if (claimant == Claimant::Window) {
    if (holder == "modemswitchd")
      return {"Папку «{folder}» уже занимает служба modemswitchd (без окна). В одной папке может работать только "
              "одна программа.\n\nЧтобы открыть окно, остановите службу:\nsystemctl --user stop modemswitchd",
              "the files folder {folder} is held by modemswitchd (the service without a window); only one "
              "program runs on one folder. Nothing was written."};
    if (holder == "modemswitch")
      return {"Модем-выключатель уже запущен с папкой «{folder}». В одной папке может работать только одна "
              "программа.",
              "the files folder {folder} is held by another modemswitch; only one program runs on one folder. "
              "Nothing was written."};
    return {"Модем-выключатель уже запущен с папкой «{folder}». В одной папке может работать только одна программа.",
            "the files folder {folder} is held by another program; only one program runs on one folder. Nothing "
            "was written."};
  }
  if (holder == "modemswitchd")
    return {"Папку {folder} уже занимает другой экземпляр modemswitchd, а в одной папке может работать только "
            "одна программа. Этот экземпляр ничего не записал и завершает работу. Проверить: "
            "systemctl --user status modemswitchd",
            "The folder {folder} is held by another modemswitchd: only one program runs on one files folder. "
            "This one wrote nothing and ends. See: systemctl --user status modemswitchd"};
  if (holder == "modemswitch")
    return {"Папку {folder} уже занимает modemswitch (программа с окном), а в одной папке может работать только "
            "одна программа. modemswitchd ничего не записал и завершает работу. Закройте окно modemswitch "
            "или укажите службе другую папку (--folder).",
            "The folder {folder} is held by modemswitch (the window program): only one program runs on one "
            "files folder. modemswitchd wrote nothing and ends. Close the modemswitch window, or give the "
            "service another folder (--folder)."};
  return {"Папку {folder} уже занимает другая программа (modemswitch или modemswitchd), а в одной папке может "
          "работать только одна программа. modemswitchd ничего не записал и завершает работу.",
          "The folder {folder} is held by another program (modemswitch or modemswitchd): only one program "
          "runs on one files folder. modemswitchd wrote nothing and ends."};
}

}  // namespace platform::posix
