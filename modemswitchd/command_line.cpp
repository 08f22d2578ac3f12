#include "modemswitchd/command_line.h"

#include "platform/common/command_line.h"

namespace modemswitchd {

namespace {

using platform::Say;

const platform::Option<CommandLine> kOptions[] = {
    {"--folder", nullptr, {"ПАПКА", "DIR"}, {"другая рабочая папка вместо обычной", "the files folder to use instead of the usual one"},
     [](CommandLine& line, const std::string* value, bool russian) -> std::string {
       if (value->empty()) return Say(russian, {"параметр --folder задан с пустым значением", "--folder has an empty value"});
       line.folder = *value;
       return {};
     }},
#ifdef _WIN32
    {"--install-service", nullptr, {nullptr, nullptr},
     {"установить и запустить службу Windows modemswitchd\n(с --folder: с этой папкой)",
      "install and start the Windows service modemswitchd\n(with --folder: on that folder)"},
     [](CommandLine& line, const std::string*, bool) -> std::string {
       line.installService = true;
       return {};
     }},
    {"--remove-service", nullptr, {nullptr, nullptr}, {"остановить и удалить службу", "stop and remove the service"},
     [](CommandLine& line, const std::string*, bool) -> std::string {
       line.removeService = true;
       return {};
     }},
    {"--service", nullptr, {nullptr, nullptr},
     {"работать службой (так её запускает диспетчер служб)", "run as the service (as the service manager starts it)"},
     [](CommandLine& line, const std::string*, bool) -> std::string {
       line.service = true;
       return {};
     }},
#endif
    {"--help", "-h", {nullptr, nullptr}, {"эта справка", "this help"},
     [](CommandLine& line, const std::string*, bool) -> std::string {
       line.help = true;
       return {};
     }},
    {"--version", nullptr, {nullptr, nullptr}, {"версия", "the version"},
     [](CommandLine& line, const std::string*, bool) -> std::string {
       line.version = true;
       return {};
     }},
};

// As before the table: "--help=x" names no option, and of two --folder the
// last counts.
constexpr platform::ParseRules kRules{.refuseValueOnFlag = false, .refuseRepeatedValue = false};

}  // namespace

std::string ParseCommandLine(const std::vector<std::string>& args, CommandLine& line, bool russian) {
  return platform::ParseOptions(args, kOptions, line, russian, kRules);
}

std::string Usage(bool russian) {
#ifdef _WIN32
  std::string out = Say(
      russian,
      {"Использование: modemswitchd.exe [--folder ПАПКА]\n"
       "Включает и выключает устройство через модем, как modemswitch.exe, но без окна.\n"
       "Настройки — в «com i dlit.ini», запросы — через vr.ini (modemswitch-request.exe),\n"
       "состояние — в lamp-state.txt; всё это в рабочей папке (рядом с программой).\n"
       "Журнал — в стандартном потоке ошибок. Ctrl+C, Ctrl+Break или закрытие окна\n"
       "консоли завершают работу.\n",
       "Usage: modemswitchd.exe [--folder DIR]\n"
       "Switches a device through a modem as modemswitch.exe does, without a window.\n"
       "Settings in \"com i dlit.ini\", requests through vr.ini (modemswitch-request.exe),\n"
       "the state in lamp-state.txt, all in the files folder (next to the program).\n"
       "The log goes to standard error. Ctrl+C, Ctrl+Break or closing the console\n"
       "ends it.\n"});
  platform::AppendOptionsHelp(out, kOptions, russian, 20);
  out += Say(russian,
             {"Служба (--install-service, --remove-service; командная строка от имени\n"
              "администратора) запускается при загрузке Windows, без входа в систему, и ведёт\n"
              "журнал в modemswitchd.log в своей рабочей папке. Проверить: sc query modemswitchd\n",
              "The service (--install-service, --remove-service; a command prompt run as\n"
              "administrator) starts when Windows starts, with nobody logged in, and logs\n"
              "into modemswitchd.log in its files folder. Check: sc query modemswitchd\n"});
  out += Say(russian,
             {"Коды выхода: 0 — завершена штатно, 1 — не удалось настроить остановку,\n"
              "2 — неверная командная строка, 3 — папку нельзя использовать, 4 — папку\n"
              "занимает другая программа, 5 — нет прав администратора, 6 — служба уже\n"
              "установлена, не установлена, или диспетчер служб отказал.\n",
              "Exit codes: 0 ended as planned, 1 the stop cannot be set up, 2 bad command\n"
              "line, 3 the folder cannot be used, 4 another program holds the folder, 5 no\n"
              "administrator rights, 6 the service is installed already, not installed, or\n"
              "the service manager refused.\n"});
  return out;
#else
  std::string out = Say(
      russian,
      {"Использование: modemswitchd [--folder ПАПКА]\n"
       "Включает и выключает устройство через модем, как modemswitch, но без окна:\n"
       "служба для systemd. Настройки — в «com i dlit.ini», запросы — через vr.ini,\n"
       "состояние — в lamp-state.txt; всё это в рабочей папке (~/.config/modemswitch).\n"
       "SIGHUP перечитывает настройки, SIGTERM завершает работу.\n",
       "Usage: modemswitchd [--folder DIR]\n"
       "Switches a device through a modem as modemswitch does, without a window: a\n"
       "service for systemd. Settings in \"com i dlit.ini\", requests through vr.ini,\n"
       "the state in lamp-state.txt, all in the files folder (~/.config/modemswitch).\n"
       "SIGHUP reads the settings again, SIGTERM ends it.\n"});
  platform::AppendOptionsHelp(out, kOptions, russian, 14);
  out += Say(russian, {"Подробнее: man modemswitchd\n", "More: man modemswitchd\n"});
  return out;
#endif
}

}  // namespace modemswitchd
