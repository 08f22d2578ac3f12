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
}

}  // namespace modemswitchd
