#pragma once
// modemswitch-mqtt's settings: the command line (one table of options for
// parsing and for the help) and the file mqtt.ini in modemswitch's files
// folder. Every key is optional:
//
//   [mqtt]
//   host=192.168.1.10
//   port=1883
//   username=lamp
//   password=secret
//   tls=yes
//   cafile=/etc/ssl/certs/my-broker-ca.pem
//   certfile=/home/ivan/.config/modemswitch/lamp.crt
//   keyfile=/home/ivan/.config/modemswitch/lamp.key
//   topic_prefix=modemswitch
//   discovery_prefix=homeassistant
//   ha_status_topic=homeassistant/status
//   device_name=Modem Switch
//   device_class=outlet
//
// The command line's -h/--host, -p/--port and -u/--username win over the
// file. A file that holds a password must be private to its owner.

#include <optional>
#include <string>
#include <vector>

#include "modemswitch-mqtt/bridge_logic.h"

namespace mqtt_bridge {

// Exit codes; the manual page lists them.
enum ExitCode : int {
  kExitOk = 0,               // stopped by a signal, --check connected, --remove done
  kExitInternal = 1,         // something the bridge did not expect
  kExitBadArguments = 2,     // unknown option, bad value on the command line
  kExitBadConfiguration = 3, // folder missing, mqtt.ini unreadable, bad or unsafe; no identity
  kExitUnreachable = 4,      // --check, --remove: the broker could not be reached
  kExitRefused = 5,          // the broker refused the user name or password at the first connection
};

constexpr const char* kConfigFileName = "mqtt.ini";
constexpr const char* kConfigSection = "mqtt";

struct Settings {
  std::string host = "localhost";
  int port = 0;  // 0: 1883, or 8883 with TLS
  std::string username;  // empty: connect without a user name
  std::optional<std::string> password;
  bool tls = false;      // on with tls=yes, and with a cafile, certfile or keyfile
  std::string caFile;    // empty with TLS: the system's certificate authorities
  std::string certFile;  // a client certificate and its key, both or neither
  std::string keyFile;
  std::string topicPrefix = "modemswitch";
  std::string discoveryPrefix = "homeassistant";
  std::string haStatusTopic = "homeassistant/status";
  std::string deviceName;  // empty: "Modem Switch", in the log's language
  DeviceClass deviceClass = DeviceClass::None;

  int Port() const { return port != 0 ? port : tls ? 8883 : 1883; }
};

struct CommandLine {
  enum class Action { Run, Check, Remove, Help, Version };
  Action action = Action::Run;
  std::optional<std::string> folder;
  std::optional<std::string> host;
  std::optional<int> port;
  std::optional<std::string> username;
};

struct ParsedCommandLine {
  bool ok = false;
  CommandLine line;
  std::string error;  // a whole sentence in the chosen language
};

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args, bool russian);

std::string HelpText(bool russian);

// A TCP port: decimal digits only, 1 to 65535.
std::optional<int> ParsePort(const std::string& text);

// A topic prefix: not empty, no "+", "#", NUL or line end, no leading or
// trailing "/" (so that prefix + "/state" is a valid topic name).
bool ValidTopicPrefix(const std::string& prefix);

struct LoadedSettings {
  bool ok = false;
  Settings settings;
  std::string error;  // why the file was refused
};

// The settings from the text of mqtt.ini (path for messages). modeBits are
// the file's permission bits: a file that holds a password and that the
// group or others can read is refused.
LoadedSettings SettingsFromText(const std::string& text, unsigned modeBits, const std::string& path, bool russian,
                                const std::string& defaultTopicPrefix = "modemswitch");

// The topic prefix of a files folder whose mqtt.ini names none, so that two
// bridges on two folders of one machine never share a topic:
//   - the default files folder (the one modemswitch, modemswitchd and the
//     plain units use without --folder) keeps "modemswitch": the one-relay
//     case keeps the topics it always had;
//   - a folder directly inside it (~/.config/modemswitch/NAME, the folder of
//     the template units' instance NAME) gets "modemswitch-NAME": one name
//     per folder there, readable in the broker's topics;
//   - any other folder gets "modemswitch-NAME-XXXXXXXX", NAME its last part
//     and the eight hex digits from its whole path, so that two folders of
//     one name elsewhere differ too.
// NAME keeps ASCII letters, digits, "-" and "_"; every other byte becomes
// "_", and a name so changed gets the hash too (two Cyrillic names of one
// length would be alike without it). Both folders are canonical and end in "/"; an empty default folder
// (no home folder) counts as no match.
std::string DefaultTopicPrefix(const std::string& folder, const std::string& defaultFolder);

// Reads folder + mqtt.ini (folder canonical, ending in "/"). A missing file
// gives the defaults; a file that exists and cannot be read is an error,
// never the defaults. The topic prefix without topic_prefix is
// DefaultTopicPrefix's for the folder.
LoadedSettings LoadSettings(const std::string& folder, bool russian);

// The command line's overrides applied to the file's settings.
void ApplyOverrides(const CommandLine& line, Settings& settings);

}  // namespace mqtt_bridge
