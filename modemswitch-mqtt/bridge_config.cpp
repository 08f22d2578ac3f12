#include "modemswitch-mqtt/bridge_config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/common/ini_file.h"

namespace mqtt_bridge {

namespace {

// Settings files are small; anything longer is not one.
constexpr std::size_t kMaxConfigBytes = 64 * 1024;

bool TakesValue(const std::string& name) {
  return name == "--folder" || name == "-h" || name == "--host" || name == "-p" || name == "--port" ||
         name == "-u" || name == "--username";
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

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  ParsedCommandLine parsed;
  CommandLine& line = parsed.line;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> value;
    if (name.rfind("--", 0) == 0) {
      std::size_t eq = name.find('=');
      if (eq != std::string::npos) {
        value = name.substr(eq + 1);
        name = name.substr(0, eq);
        if (!TakesValue(name)) {
          parsed.error = "option " + name + " takes no value";
          return parsed;
        }
      }
    }
    if (TakesValue(name) && !value) {
      if (i + 1 >= args.size()) {
        parsed.error = "option " + name + " needs a value";
        return parsed;
      }
      value = args[++i];
    }
    if (name == "--help") {
      line.action = CommandLine::Action::Help;
    } else if (name == "--version") {
      line.action = CommandLine::Action::Version;
    } else if (name == "--check") {
      line.action = CommandLine::Action::Check;
    } else if (name == "--folder") {
      if (value->empty()) {
        parsed.error = "--folder needs a folder name";
        return parsed;
      }
      line.folder = *value;
    } else if (name == "-h" || name == "--host") {
      if (value->empty()) {
        parsed.error = "the host name is empty";
        return parsed;
      }
      line.host = *value;
    } else if (name == "-p" || name == "--port") {
      line.port = ParsePort(*value);
      if (!line.port) {
        parsed.error = "bad port \"" + *value + "\": a number from 1 to 65535";
        return parsed;
      }
    } else if (name == "-u" || name == "--username") {
      line.username = *value;
    } else {
      parsed.error = "unknown argument \"" + name + "\"";
      return parsed;
    }
  }
  parsed.ok = true;
  return parsed;
}

LoadedSettings SettingsFromText(const std::string& text, unsigned modeBits, const std::string& path) {
  LoadedSettings loaded;
  Settings& s = loaded.settings;
  auto value = [&](const char* key) { return platform::ini::FindValue(text, kConfigSection, key); };

  if (auto password = value("password")) {
    if (modeBits & (S_IRGRP | S_IROTH)) {
      char mode[8];
      std::snprintf(mode, sizeof mode, "%04o", modeBits & 07777);
      loaded.error = path + " holds a password but other users can read it (mode " + mode +
                     "); refusing to use it. Make it private: chmod 600 '" + path + "'";
      return loaded;
    }
    s.password = *password;
  }
  if (auto host = value("host")) {
    if (host->empty()) {
      loaded.error = path + ": host is empty";
      return loaded;
    }
    s.host = *host;
  }
  if (auto port = value("port")) {
    auto number = ParsePort(*port);
    if (!number) {
      loaded.error = path + ": bad port \"" + *port + "\" (a number from 1 to 65535)";
      return loaded;
    }
    s.port = *number;
  }
  if (auto username = value("username")) s.username = *username;
  if (auto cafile = value("cafile")) s.caFile = *cafile;
  if (auto prefix = value("topic_prefix")) {
    if (!ValidTopicPrefix(*prefix)) {
      loaded.error = path + ": bad topic_prefix \"" + *prefix + "\" (not empty, no +, # or leading/trailing /)";
      return loaded;
    }
    s.topicPrefix = *prefix;
  }
  if (auto prefix = value("discovery_prefix")) {
    if (!ValidTopicPrefix(*prefix)) {
      loaded.error = path + ": bad discovery_prefix \"" + *prefix + "\" (not empty, no +, # or leading/trailing /)";
      return loaded;
    }
    s.discoveryPrefix = *prefix;
  }
  loaded.ok = true;
  return loaded;
}

LoadedSettings LoadSettings(const std::string& folder) {
  std::string path = folder + kConfigFileName;
  LoadedSettings loaded;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT) {
      loaded.ok = true;  // no file: the defaults
      return loaded;
    }
    loaded.error = "cannot open " + path + ": " + std::strerror(errno);
    return loaded;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    loaded.error = path + " is not a regular file";
    return loaded;
  }
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      loaded.error = "cannot read " + path + ": " + std::strerror(errno);
      ::close(fd);
      return loaded;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > kMaxConfigBytes) {
      ::close(fd);
      loaded.error = path + " is too large for a settings file";
      return loaded;
    }
  }
  ::close(fd);
  return SettingsFromText(text, st.st_mode, path);
}

void ApplyOverrides(const CommandLine& line, Settings& settings) {
  if (line.host) settings.host = *line.host;
  if (line.port) settings.port = *line.port;
  if (line.username) settings.username = *line.username;
}

std::string HelpText() {
  return "usage: modemswitch-mqtt [--folder DIR] [-h HOST] [-p PORT] [-u USERNAME] [--check]\n"
         "       modemswitch-mqtt --help | --version\n"
         "\n"
         "Bridges modemswitch and an MQTT broker (Home Assistant discovery: one switch).\n"
         "Reads mqtt.ini in modemswitch's files folder ([mqtt]: host, port, username,\n"
         "password, cafile, topic_prefix, discovery_prefix); the options win over it.\n"
         "\n"
         "  --folder DIR        modemswitch's files folder (default: the program's own rule)\n"
         "  -h, --host HOST     the broker's host (default localhost)\n"
         "  -p, --port PORT     the broker's port (default 1883)\n"
         "  -u, --username USER the user name for the broker\n"
         "  --check             connect, report, and exit\n"
         "  --help, --version\n"
         "\n"
         "Exit codes: 0 stopped or check passed, 1 unexpected error, 2 bad arguments,\n"
         "3 bad or unsafe configuration, 4 broker unreachable (--check),\n"
         "5 the broker refused the user name or password.\n";
}

}  // namespace mqtt_bridge
