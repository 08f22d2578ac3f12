#include "platform/win32/win32_folder_claim.h"

namespace platform::win32 {

FolderClaim ClaimFilesFolder(Win32LampStatePublisher& lampState, const std::string& folder) {
  return ClaimFolderWith(lampState, folder, &HeldByAnother, &HolderOf);
}

Text FolderHeldText(Claimant claimant, const std::string& holder) {
  if (claimant == Claimant::Window) {
    if (holder == "modemswitchd")
      return {"Папку «{folder}» уже занимает служба modemswitchd (без окна). В одной папке может работать только "
              "одна программа.\n\nЧтобы открыть окно, остановите службу (командная строка от имени "
              "администратора):\nsc stop modemswitchd\nили нажмите Ctrl+C в окне консоли, где запущен "
              "modemswitchd.exe.",
              "the files folder {folder} is held by modemswitchd (the service without a window); only one "
              "program runs on one folder. Nothing was written. Stop it with \"sc stop modemswitchd\" (as "
              "administrator), or with Ctrl+C in its console."};
    return {"Модем-выключатель уже запущен с папкой «{folder}». В одной папке может работать только одна программа.",
            "the files folder {folder} is held by another program; only one program runs on one folder. Nothing "
            "was written."};
  }
  if (holder == "modemswitchd")
    return {"Папку {folder} уже занимает другой экземпляр modemswitchd, а в одной папке может работать только "
            "одна программа. Этот экземпляр ничего не записал и завершает работу. Проверить: "
            "sc query modemswitchd",
            "The folder {folder} is held by another modemswitchd: only one program runs on one files folder. "
            "This one wrote nothing and ends. See: sc query modemswitchd"};
  if (holder == "modemswitch")
    return {"Папку {folder} уже занимает modemswitch.exe (программа с окном), а в одной папке может работать "
            "только одна программа. modemswitchd ничего не записал и завершает работу. Закройте окно "
            "модем-выключателя или укажите службе другую папку (--folder).",
            "The folder {folder} is held by modemswitch.exe (the window program): only one program runs on one "
            "files folder. modemswitchd wrote nothing and ends. Close the Modem Switch window, or give the "
            "service another folder (--folder)."};
  return {"Папку {folder} уже занимает другая программа (modemswitch.exe или modemswitchd), а в одной папке может "
          "работать только одна программа. modemswitchd ничего не записал и завершает работу.",
          "The folder {folder} is held by another program (modemswitch.exe or modemswitchd): only one program "
          "runs on one files folder. modemswitchd wrote nothing and ends."};
}

}  // namespace platform::win32
