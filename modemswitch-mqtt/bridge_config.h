#pragma once
// modemswitch-mqtt's settings: the command line and the file mqtt.ini in
// modemswitch's files folder.
//
//   [mqtt]
//   host=192.168.1.10
//   port=1883
//   username=lamp
//   password=secret
//   cafile=/etc/ssl/certs/my-broker-ca.pem
//   topic_prefix=modemswitch
//   discovery_prefix=homeassistant
//
// The command line's -h/--host, -p/--port and -u/--username win over the
// file. A file that holds a password must be private to its owner.

#include <optional>
#include <string>
#include <vector>

namespace mqtt_bridge {

// Exit codes; the manual page lists them.
enum ExitCode : int {
  kExitOk = 0,               // stopped by a signal, or --check connected
  kExitInternal = 1,         // something the bridge did not expect
  kExitBadArguments = 2,     // unknown option, bad value on the command line
  kExitBadConfiguration = 3, // folder missing, mqtt.ini unreadable, bad or unsafe
  kExitUnreachable = 4,      // --check: the broker could not be reached
  kExitRefused = 5,          // the broker refused the user name or password
};

constexpr const char* kConfigFileName = "mqtt.ini";
constexpr const char* kConfigSection = "mqtt";

struct Settings {
  std::string host = "localhost";
  int port = 1883;
  std::string username;  // empty: connect without a user name
  std::optional<std::string> password;
  std::string caFile;    // non-empty: connect with TLS, trusting this CA
  std::string topicPrefix = "modemswitch";
  std::string discoveryPrefix = "homeassistant";
};

struct CommandLine {
  enum class Action { Run, Check, Help, Version };
  Action action = Action::Run;
  std::optional<std::string> folder;
  std::optional<std::string> host;
  std::optional<int> port;
  std::optional<std::string> username;
};

struct ParsedCommandLine {
  bool ok = false;
  CommandLine line;
  std::string error;
};

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);

// A TCP port: decimal digits only, 1 to 65535.
std::optional<int> ParsePort(const std::string& text);

// A topic prefix: not empty, no "+", "#" or NUL, no leading or trailing
// "/" (so that prefix + "/state" is a valid topic name).
bool ValidTopicPrefix(const std::string& prefix);

struct LoadedSettings {
  bool ok = false;
  Settings settings;
  std::string error;  // why the file was refused
};

// The settings from the text of mqtt.ini (path for messages). modeBits are
// the file's permission bits: a file that holds a password and that the
// group or others can read is refused.
LoadedSettings SettingsFromText(const std::string& text, unsigned modeBits, const std::string& path);

// Reads folder + mqtt.ini; a missing file gives the defaults.
LoadedSettings LoadSettings(const std::string& folder);

// The command line's overrides applied to the file's settings.
void ApplyOverrides(const CommandLine& line, Settings& settings);

std::string HelpText();

}  // namespace mqtt_bridge
