#include "modemswitch-web/command_line.h"

#include "modemswitch-web/web_settings.h"
#include "platform/common/messages.h"

namespace web {

namespace {

using platform::Say;
using platform::Text;

using Apply = std::string (*)(CommandLine& line, const std::string* value, bool russian);

struct Option {
  const char* name;
  Text valueName;  // {nullptr, nullptr}: no value
  Text help;
  Apply apply;
};

const Option kOptions[] = {
    {"--folder", {"ПАПКА", "DIR"},
     {"рабочая папка modemswitch (по умолчанию та же,\nчто у самого modemswitch)",
      "modemswitch's files folder (default: the one\nmodemswitch uses)"},
     [](CommandLine& line, const std::string* value, bool russian) -> std::string {
       if (value->empty()) return Say(russian, {"после --folder нужно имя папки", "--folder needs a folder name"});
       line.folder = *value;
       return {};
     }},
    {"--listen", {"АДРЕС:ПОРТ", "ADDR:PORT"},
     {"где принимать запросы (по умолчанию 127.0.0.1:8080;\nдругой адрес только с паролем)",
      "where to listen (default 127.0.0.1:8080; another\naddress only with a password)"},
     [](CommandLine& line, const std::string* value, bool russian) -> std::string {
       if (!ParseListen(*value))
         return Say(russian, {"--listen: нужны адрес и порт, например 0.0.0.0:8080, а не «{v}»",
                              "--listen: an address and port such as 0.0.0.0:8080 is needed, not \"{v}\""},
                    {{"v", *value}});
       line.listen = *value;
       return {};
     }},
    {"--set-password", {nullptr, nullptr},
     {"задать пароль страницы (хранится только его хеш)", "set the page's password (only its hash is kept)"},
     [](CommandLine& line, const std::string*, bool) -> std::string {
       line.action = CommandLine::Action::SetPassword;
       return {};
     }},
    {"--new-token", {nullptr, nullptr},
     {"напечатать новый ключ API для скриптов; старый\nперестаёт действовать",
      "print a new API token for scripts; the old one\nstops working"},
     [](CommandLine& line, const std::string*, bool) -> std::string {
       line.action = CommandLine::Action::NewToken;
       return {};
     }},
    {"--help", {nullptr, nullptr}, {"эта справка", "this help"},
     [](CommandLine& line, const std::string*, bool) -> std::string {
       line.action = CommandLine::Action::Help;
       return {};
     }},
    {"--version", {nullptr, nullptr}, {"версия программы", "the program's version"},
     [](CommandLine& line, const std::string*, bool) -> std::string {
       line.action = CommandLine::Action::Version;
       return {};
     }},
};

struct ExitMeaning {
  int code;
  Text text;
};
const ExitMeaning kExitMeanings[] = {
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
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> inlineValue;
    if (auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      inlineValue = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    const Option* option = nullptr;
    for (const Option& o : kOptions)
      if (name == o.name) option = &o;
    if (!option) {
      parsed.error = Say(russian, {"неизвестный параметр «{arg}»", "unknown option \"{arg}\""}, {{"arg", args[i]}});
      return parsed;
    }
    std::string value;
    const bool takesValue = option->valueName.ru != nullptr;
    if (takesValue) {
      if (inlineValue) {
        value = *inlineValue;
      } else if (i + 1 < args.size()) {
        value = args[++i];
      } else {
        parsed.error = Say(russian, {"после {name} нужно значение", "{name} needs a value"}, {{"name", name}});
        return parsed;
      }
    } else if (inlineValue) {
      parsed.error = Say(russian, {"у {name} нет значения", "{name} takes no value"}, {{"name", name}});
      return parsed;
    }
    if (std::string error = option->apply(parsed.line, takesValue ? &value : nullptr, russian); !error.empty()) {
      parsed.error = error;
      return parsed;
    }
  }
  parsed.ok = true;
  return parsed;
}

std::string HelpText(bool russian) {
  std::string out = Say(russian,
                        {"Использование: modemswitch-web [--folder ПАПКА] [--listen АДРЕС:ПОРТ]\n"
                         "               modemswitch-web --set-password | --new-token | --help | --version\n\n"
                         "Страница для телефона и JSON API: включает и отключает лампу modemswitch\n"
                         "из браузера. Настройки в web.ini рабочей папки (раздел [web]: listen,\n"
                         "certfile, keyfile). Без пароля принимает запросы только с этого компьютера.\n\n"
                         "Параметры:\n",
                         "Usage: modemswitch-web [--folder DIR] [--listen ADDR:PORT]\n"
                         "       modemswitch-web --set-password | --new-token | --help | --version\n\n"
                         "A page for the phone and a JSON API: switches modemswitch's lamp from a\n"
                         "browser. Settings are in web.ini in the files folder (section [web]:\n"
                         "listen, certfile, keyfile). Without a password it serves this computer only.\n\n"
                         "Options:\n"});
  for (const Option& o : kOptions) {
    std::string left = std::string("  ") + o.name;
    if (o.valueName.ru) left += " " + Say(russian, o.valueName);
    platform::HelpColumns(out, left, Say(russian, o.help), 26);
  }
  out += Say(russian, {"\nКоды завершения:\n", "\nExit codes:\n"});
  for (const ExitMeaning& e : kExitMeanings) platform::HelpColumns(out, "  " + std::to_string(e.code), Say(russian, e.text), 6);
  return out;
}

}  // namespace web
