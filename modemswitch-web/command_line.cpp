/*
 * Turns the arguments of modemswitch-web into a CommandLine and builds the help text. One table
 * drives both: ParseCommandLine hands it to platform::ParseOptions together with the line to fill,
 * and HelpText appends the same table below the usage text. A handler in the table writes its
 * option into the line and returns an empty string, or returns a sentence that becomes the error.
 * Nothing is opened, stored or served here; the caller acts on the chosen action.
 */
#include "modemswitch-web/command_line.h"

#include "modemswitch-web/web_settings.h"
#include "platform/common/command_line.h"
#include "platform/common/messages.h"

namespace web {

namespace {

using platform::Say;
using platform::Text;

// In each row the Russian text stands before the English one, as Say expects. A pair of nulls in
// place of the value's name marks an option without a value, and its handler ignores the pointer;
// the handlers of --folder and --listen dereference it at once, so they rely on being given a
// value.
const platform::Option<CommandLine> kOptions[] = {
    {"--folder", nullptr, {"ПАПКА", "DIR"},
     {"рабочая папка modemswitch (по умолчанию та же,\nчто у самого modemswitch)",
      "modemswitch's files folder (default: the one\nmodemswitch uses)"},
     [](CommandLine& line, const std::string* value, bool russian) -> std::string {
       // Refuses --folder "", which would otherwise count as a chosen folder with an empty name.
       if (value->empty()) return Say(russian, {"после --folder нужно имя папки", "--folder needs a folder name"});
       line.folder = *value;
       return {};
     }},
    {"--listen", nullptr, {"АДРЕС:ПОРТ", "ADDR:PORT"},
     {"где принимать запросы (по умолчанию 127.0.0.1:8080;\nдругой адрес только с паролем)",
      "where to listen (default 127.0.0.1:8080; another\naddress only with a password)"},
     [](CommandLine& line, const std::string* value, bool russian) -> std::string {
       // The parsed address is dropped and the text is kept as typed. Main parses it again and
       // dereferences the result without a test, so only text that passes here may reach
       // line.listen.
       if (!ParseListen(*value))
         return Say(russian, {"--listen: нужны адрес и порт, например 0.0.0.0:8080, а не «{v}»",
                              "--listen: an address and port such as 0.0.0.0:8080 is needed, not \"{v}\""},
                    {{"v", *value}});
       line.listen = *value;
       return {};
     }},
    {"--set-password", nullptr, {nullptr, nullptr},
     {"задать пароль страницы (хранится только его хеш)", "set the page's password (only its hash is kept)"},
     [](CommandLine& line, const std::string*, bool) -> std::string {
       // The actions share one field, so when several are given the handler that runs last
       // decides.
       line.action = CommandLine::Action::SetPassword;
       return {};
     }},
    {"--new-token", nullptr, {nullptr, nullptr},
     {"напечатать новый ключ API для скриптов; старый\nперестаёт действовать",
      "print a new API token for scripts; the old one\nstops working"},
     [](CommandLine& line, const std::string*, bool) -> std::string {
       line.action = CommandLine::Action::NewToken;
       return {};
     }},
    {"--help", nullptr, {nullptr, nullptr}, {"эта справка", "this help"},
     [](CommandLine& line, const std::string*, bool) -> std::string {
       line.action = CommandLine::Action::Help;
       return {};
     }},
    {"--version", nullptr, {nullptr, nullptr}, {"версия программы", "the program's version"},
     [](CommandLine& line, const std::string*, bool) -> std::string {
       line.action = CommandLine::Action::Version;
       return {};
     }},
};

// Kept by hand in step with the ExitCode enum: a new code needs its row here to appear in the
// help.
const platform::ExitMeaning kExitMeanings[] = {
    {kExitOk, {"остановлена сигналом; пароль или ключ записан", "stopped by a signal; a password or token stored"}},
    {kExitInternal, {"непредвиденная ошибка", "something unexpected failed"}},
    {kExitBadArguments, {"неверные параметры", "bad command line"}},
    {kExitBadConfiguration,
     {"нет папки; web.ini неверен, небезопасен или не читается;\nдругой адрес без пароля",
      "no folder; web.ini bad, unsafe or unreadable; another\naddress without a password"}},
    {kExitCannotListen,
     {"адрес занят или недоступен; сертификат или ключ\nне годятся", "the address is taken or refused; the certificate\nor key cannot be used"}},
};

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args, bool russian) {
  ParsedCommandLine parsed;
  // The line is filled in place, so after an error it may hold part of the options; callers look
  // at ok first.
  parsed.error = platform::ParseOptions(args, kOptions, parsed.line, russian);
  parsed.ok = parsed.error.empty();
  return parsed;
}

std::string HelpText(bool russian) {
  // The usage lines are written by hand, unlike the list of options below them, so a new option
  // has to be added here too.
  std::string out = Say(russian,
                        {"Использование: modemswitch-web [--folder ПАПКА] [--listen АДРЕС:ПОРТ]\n"
                         "               modemswitch-web --set-password | --new-token | --help | --version\n\n"
                         "Страница для телефона и JSON API: включает и отключает лампу modemswitch\n"
                         "из браузера. Настройки в web.ini рабочей папки (раздел [web]: listen,\n"
                         "certfile, keyfile). Без пароля принимает запросы только с этого компьютера.\n",
                         "Usage: modemswitch-web [--folder DIR] [--listen ADDR:PORT]\n"
                         "       modemswitch-web --set-password | --new-token | --help | --version\n\n"
                         "A page for the phone and a JSON API: switches modemswitch's lamp from a\n"
                         "browser. Settings are in web.ini in the files folder (section [web]:\n"
                         "listen, certfile, keyfile). Without a password it serves this computer only.\n"});
  platform::AppendOptionsHelp(out, kOptions, russian, 26);
  platform::AppendExitCodesHelp(out, kExitMeanings, russian);
  return out;
}

}  // namespace web
