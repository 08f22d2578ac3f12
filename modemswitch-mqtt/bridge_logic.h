#pragma once
// What modemswitch-mqtt says on the broker and how it reads what it hears:
// the topics, the Home Assistant discovery records, the command payloads,
// the reconnection delays and the report of --check. No sockets and no
// files here.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/common/json_string.h"
#include "platform/lamp_state.h"
#include "platform/status.h"

namespace mqtt_bridge {

// A command payload longer than this is not looked at; the broker is asked
// not to send the bridge packets above kMaxPacketBytes at all (MQTT 5).
constexpr std::size_t kMaxPayloadBytes = 64;
constexpr int kMaxPacketBytes = 4096;

struct Topics {
  std::string state;              // prefix/state: ON or OFF, retained
  std::string attributes;         // prefix/attributes: {"since": ...}, retained
  std::string command;            // prefix/set: ON, OFF or TOGGLE
  std::string availability;       // prefix/availability: online or offline, retained; the will
  std::string problem;            // prefix/problem: ON while modemswitch shows a port error, retained
  std::string problemAttributes;  // prefix/problem/attributes: {"message": ...}, retained
  std::string switchConfig;       // discovery prefix/switch/<unique id>/config, retained
  std::string problemConfig;      // discovery prefix/binary_sensor/<unique id>/problem/config, retained
  std::string legacyConfig;       // where versions before 1.1 announced the switch; "" when none
  std::string haStatus;           // Home Assistant's birth and last will (homeassistant/status)
};

Topics MakeTopics(const std::string& topicPrefix, const std::string& discoveryPrefix, const std::string& haStatusTopic,
                  const std::string& uniqueId, const std::string& legacyId);

enum class DeviceClass { None, Switch, Outlet };

// What the discovery records say about the relay.
struct Announcement {
  std::string uniqueId;    // modemswitch_<16 hex digits>
  std::string entity;      // the entity ids' name part: switch.<entity>, binary_sensor.<entity>_problem
  std::string deviceName;  // "Modem Switch" unless mqtt.ini names it
  std::string problemName;
  DeviceClass deviceClass = DeviceClass::None;
  std::string version;
  std::string supportUrl;
};

// The retained discovery record of the switch and of the problem sensor (JSON).
std::string SwitchConfig(const Topics& topics, const Announcement& a);
std::string ProblemConfig(const Topics& topics, const Announcement& a);
// The payloads of the attribute topics (JSON).
std::string LampAttributes(const platform::LampState& state);
std::string ProblemAttributes(const platform::LampState& state);

// A JSON string literal (platform/common/json_string.h).
using platform::JsonString;

// ---- identity ---------------------------------------------------------------

// FNV-1a, 64 bits, as 16 hex digits: stable across builds and machines,
// unlike std::hash.
std::string Hash16(std::string_view text);
// The unique id of one relay: the machine's id and the id made once in its
// files folder, together. Two machines never share it (their machine ids
// differ), and a moved folder keeps it.
std::string UniqueId(std::string_view machineId, std::string_view instanceId);
// The unique id (and so the entity id) that versions before 1.1 took from
// the folder's path alone.
std::string LegacyUniqueId(std::string_view canonicalFolder);

// ---- commands ---------------------------------------------------------------

enum class Command { On, Off, Toggle };
struct ParsedCommand {
  std::optional<Command> command;
  std::string payload;  // printable, for the log, when there is no command
  bool tooLong = false;
};
// ON, OFF or TOGGLE, in any letter case, with surrounding blanks allowed.
ParsedCommand ParseCommand(std::string_view payload);
const char* CommandVerb(Command command);  // the request tool's verb: on, off, toggle
const char* CommandPayload(Command command);  // ON, OFF, TOGGLE

// A payload for a log line: at most 32 characters, unprintable bytes as \xNN.
std::string Printable(std::string_view payload);

// ---- the connection -----------------------------------------------------------

// Delays between attempts to reach the broker: 1 s, 2 s, then 4 s for as
// long as it takes, so that a broker back from any outage is reached within
// 5 s and one that stays down gets a connection attempt every 4 s. Reset()
// after a successful connection.
class Backoff {
 public:
  std::chrono::milliseconds Next();
  void Reset() { attempt_ = 0; }

 private:
  int attempt_ = 0;
};

// --check's line about modemswitch: "running, lamp on", "running, lamp
// off" or "not running" (in Russian with russian).
std::string CheckStateLine(const platform::LampState& state, bool russian = false);

// ---- the log's words -----------------------------------------------------------

// A failure for a log line: what was being done (a call and its file), then
// the cause in the log's language (platform::CauseWords).
std::string CauseText(const platform::Status& status, bool russian);

}  // namespace mqtt_bridge
