#include "modemswitch-mqtt/bridge_config.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "platform/common/command_line.h"
#include "platform/common/ini_file.h"
#include "platform/common/messages.h"
#include "platform/posix/file_replacement.h"

namespace mqtt_bridge {

namespace {

using platform::Say;
using platform::Text;

// Settings files are small; anything longer is not one.
constexpr std::size_t kMaxConfigBytes = 64 * 1024;

// ---- the command line: one table for parsing and for the help ---------------

using Option = platform::Option<CommandLine>;

std::string SetAction(CommandLine& line, CommandLine::Action action) {
  line.action = action;
  return {};
}

const Option kOptions[] = {
    {"--folder", nullptr, {"ПАПКА", "DIR"},
     {"рабочая папка modemswitch (по умолчанию та же,\nчто у самого modemswitch)",
      "modemswitch's files folder (default: the one\nmodemswitch uses)"},
     [](CommandLine& line, const std::string* value, bool russian) -> std::string {
       if (value->empty()) return Say(russian, {"после --folder нужно имя папки", "--folder needs a folder name"});
       line.folder = *value;
       return {};
     }},
    {"--host", "-h", {"УЗЕЛ", "HOST"},
     {"адрес брокера (по умолчанию localhost)", "the broker's host (default localhost)"},
     [](CommandLine& line, const std::string* value, bool russian) -> std::string {
       if (value->empty()) return Say(russian, {"не указан адрес брокера", "the host name is empty"});
       line.host = *value;
       return {};
     }},
    {"--port", "-p", {"ПОРТ", "PORT"},
     {"порт брокера (по умолчанию 1883, с TLS 8883)", "the broker's port (default 1883, 8883 with TLS)"},
     [](CommandLine& line, const std::string* value, bool russian) -> std::string {
       line.port = ParsePort(*value);
       if (line.port) return {};
       return Say(russian, {"неверный порт «{port}»: нужно число от 1 до 65535",
                            "bad port \"{port}\": a number from 1 to 65535"},
                  {{"port", *value}});
     }},
    {"--username", "-u", {"ИМЯ", "USER"},
     {"имя пользователя на брокере", "the user name for the broker"},
     [](CommandLine& line, const std::string* value, bool) -> std::string {
       line.username = *value;
       return {};
     }},
    {"--check", nullptr, {nullptr, nullptr},
     {"подключиться, показать, что видно, и выйти", "connect, report what is seen, and exit"},
     [](CommandLine& line, const std::string*, bool) { return SetAction(line, CommandLine::Action::Check); }},
    {"--remove", nullptr, {nullptr, nullptr},
     {"убрать этот выключатель из Home Assistant: стереть\nего записи на брокере и выйти (перед переносом\nили удалением папки и перед удалением пакета)",
      "remove this switch from Home Assistant: clear its\nretained topics on the broker and exit (before\nmoving or deleting the folder, before removing\nthe package)"},
     [](CommandLine& line, const std::string*, bool) { return SetAction(line, CommandLine::Action::Remove); }},
    {"--help", nullptr, {nullptr, nullptr}, {"эта справка", "this help"},
     [](CommandLine& line, const std::string*, bool) { return SetAction(line, CommandLine::Action::Help); }},
    {"--version", nullptr, {nullptr, nullptr}, {"версия программы", "the version"},
     [](CommandLine& line, const std::string*, bool) { return SetAction(line, CommandLine::Action::Version); }},
};

const platform::ExitMeaning kExitMeanings[] = {
    {kExitOk, {"остановлен сигналом; --check подключился; --remove выполнен",
               "stopped by a signal; --check connected; --remove done"}},
    {kExitInternal, {"непредвиденная ошибка", "unexpected error"}},
    {kExitBadArguments, {"неверные параметры", "bad arguments"}},
    {kExitBadConfiguration, {"нет папки, mqtt.ini неверен, небезопасен или не читается;\nнельзя прочитать или создать mqtt-id.ini",
                             "no folder; mqtt.ini bad, unsafe or unreadable; mqtt-id.ini\ncannot be read or made"}},
    {kExitUnreachable, {"--check, --remove: брокер недоступен", "--check, --remove: the broker cannot be reached"}},
    {kExitRefused, {"брокер не принял имя или пароль при первом подключении",
                    "the broker refused the user name or password at the first\nconnection"}}};

const Text kUsage = {
    "Использование: modemswitch-mqtt [ПАРАМЕТРЫ] [--check | --remove]\n"
    "               modemswitch-mqtt --help | --version\n"
    "\n"
    "Мост между modemswitch и брокером MQTT: в Home Assistant появляется\n"
    "выключатель (обнаруживается автоматически) и датчик ошибки порта.\n"
    "Настройки берутся из mqtt.ini в рабочей папке modemswitch (раздел [mqtt]:\n"
    "host, port, username, password, tls, cafile, certfile, keyfile,\n"
    "topic_prefix, discovery_prefix, ha_status_topic, device_name,\n"
    "device_class); параметры -h, -p и -u имеют приоритет над файлом.\n",
    "Usage: modemswitch-mqtt [OPTIONS] [--check | --remove]\n"
    "       modemswitch-mqtt --help | --version\n"
    "\n"
    "Bridges modemswitch and an MQTT broker: Home Assistant discovers a switch\n"
    "and a port error sensor. Reads mqtt.ini in modemswitch's files folder\n"
    "([mqtt]: host, port, username, password, tls, cafile, certfile, keyfile,\n"
    "topic_prefix, discovery_prefix, ha_status_topic, device_name,\n"
    "device_class); -h, -p and -u win over the file.\n"};

// A yes/no value as people write it in INI files.
std::optional<bool> ParseYesNo(const std::string& text) {
  std::string lower;
  for (char c : text) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  if (lower == "yes" || lower == "on" || lower == "true" || lower == "1") return true;
  if (lower == "no" || lower == "off" || lower == "false" || lower == "0") return false;
  return std::nullopt;
}

}  // namespace

std::optional<int> ParsePort(const std::string& text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > 65535) return std::nullopt;
  return value;
}

bool ValidTopicPrefix(const std::string& prefix) {
  if (prefix.empty() || prefix.size() > 200) return false;
  if (prefix.front() == '/' || prefix.back() == '/') return false;
  for (char c : prefix)
    if (c == '+' || c == '#' || c == '\0' || c == '\r' || c == '\n') return false;
  return true;
}

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args, bool russian) {
  ParsedCommandLine parsed;
  parsed.error = platform::ParseOptions(args, kOptions, parsed.line, russian);
  parsed.ok = parsed.error.empty();
  return parsed;
}

std::string HelpText(bool russian) {
  std::string out = Say(russian, kUsage);
  platform::AppendOptionsHelp(out, kOptions, russian, 21);
  platform::AppendExitCodesHelp(out, kExitMeanings, russian);
  return out;
}

LoadedSettings SettingsFromText(const std::string& text, unsigned modeBits, const std::string& path, bool russian) {
  LoadedSettings loaded;
  Settings& s = loaded.settings;
  auto value = [&](const char* key) { return platform::ini::FindValue(text, kConfigSection, key); };
  auto bad = [&](const char* key, const std::string& given, const Text& rule) {
    loaded.error = Say(russian, {"{path}: неверное значение {key}=«{value}» ({rule}).",
                                 "{path}: bad value {key}=\"{value}\" ({rule})."},
                       {{"path", path}, {"key", key}, {"value", given}, {"rule", Say(russian, rule)}});
    return loaded;
  };
  const Text kPrefixRule = {"непустое значение без +, # и без / в начале и в конце",
                            "not empty, no + or #, no / at either end"};

  if (auto password = value("password")) {
    if (modeBits & (S_IRGRP | S_IROTH)) {
      char mode[8];
      std::snprintf(mode, sizeof mode, "%04o", modeBits & 07777);
      loaded.error = Say(russian,
                         {"В {path} записан пароль, но файл могут читать другие пользователи (права {mode}); "
                          "мост его не использует. Сделайте файл доступным только владельцу: chmod 600 '{path}'",
                          "{path} holds a password but other users can read it (mode {mode}); refusing to use it. "
                          "Make it private: chmod 600 '{path}'"},
                         {{"path", path}, {"mode", mode}});
      return loaded;
    }
    s.password = *password;
  }
  if (auto host = value("host")) {
    if (host->empty()) return bad("host", *host, {"нужно непустое значение", "not empty"});
    s.host = *host;
  }
  if (auto port = value("port")) {
    auto number = ParsePort(*port);
    if (!number) return bad("port", *port, {"число от 1 до 65535", "a number from 1 to 65535"});
    s.port = *number;
  }
  if (auto username = value("username")) s.username = *username;
  if (auto tls = value("tls")) {
    auto on = ParseYesNo(*tls);
    if (!on) return bad("tls", *tls, {"yes или no", "yes or no"});
    s.tls = *on;
  }
  if (auto file = value("cafile")) s.caFile = *file;
  if (auto file = value("certfile")) s.certFile = *file;
  if (auto file = value("keyfile")) s.keyFile = *file;
  if (s.certFile.empty() != s.keyFile.empty())
    return bad(s.certFile.empty() ? "keyfile" : "certfile", s.certFile.empty() ? s.keyFile : s.certFile,
               {"certfile и keyfile задаются вместе", "certfile and keyfile go together"});
  // A file of the TLS keys means TLS, as it always did for cafile.
  if (!s.caFile.empty() || !s.certFile.empty()) s.tls = true;
  if (auto prefix = value("topic_prefix")) {
    if (!ValidTopicPrefix(*prefix)) return bad("topic_prefix", *prefix, kPrefixRule);
    s.topicPrefix = *prefix;
  }
  if (auto prefix = value("discovery_prefix")) {
    if (!ValidTopicPrefix(*prefix)) return bad("discovery_prefix", *prefix, kPrefixRule);
    s.discoveryPrefix = *prefix;
  }
  if (auto topic = value("ha_status_topic")) {
    if (!ValidTopicPrefix(*topic)) return bad("ha_status_topic", *topic, kPrefixRule);
    s.haStatusTopic = *topic;
  }
  if (auto name = value("device_name")) {
    if (name->size() > 100) return bad("device_name", *name, {"не длиннее 100 байт", "at most 100 bytes"});
    s.deviceName = *name;
  }
  if (auto kind = value("device_class")) {
    if (*kind == "switch") s.deviceClass = DeviceClass::Switch;
    else if (*kind == "outlet") s.deviceClass = DeviceClass::Outlet;
    else if (!kind->empty()) return bad("device_class", *kind, {"switch или outlet", "switch or outlet"});
  }
  loaded.ok = true;
  return loaded;
}

LoadedSettings LoadSettings(const std::string& folder, bool russian) {
  const std::string path = folder + kConfigFileName;
  const platform::files::LoadedFile file = platform::files::LoadFile(path, false);
  LoadedSettings loaded;
  if (file.kind == platform::files::LoadedFile::Kind::Missing) {
    loaded.ok = true;  // the file is optional: the defaults
    return loaded;
  }
  if (file.kind != platform::files::LoadedFile::Kind::Regular) {
    loaded.error = Say(russian, {"Файл {path} нельзя прочитать: {cause}.", "Cannot read {path}: {cause}."},
                       {{"path", path}, {"cause", CauseText(file.error, russian)}});
    return loaded;
  }
  if (file.content.size() > kMaxConfigBytes) {
    loaded.error = Say(russian, {"Файл {path} слишком велик для файла настроек.", "{path} is too large for a settings file."},
                       {{"path", path}});
    return loaded;
  }
  return SettingsFromText(file.content, file.info.st_mode, path, russian);
}

void ApplyOverrides(const CommandLine& line, Settings& settings) {
  if (line.host) settings.host = *line.host;
  if (line.port) settings.port = *line.port;
  if (line.username) settings.username = *line.username;
}

}  // namespace mqtt_bridge
