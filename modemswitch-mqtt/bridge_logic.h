#pragma once
// What modemswitch-mqtt says on the broker and how it reads what it hears:
// the topics, the Home Assistant discovery record, the command payloads,
// and the reconnection delays. No sockets and no files here.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace mqtt_bridge {

// A command payload longer than this is not looked at; the broker is asked
// not to send the bridge packets above kMaxPacketBytes at all.
constexpr std::size_t kMaxPayloadBytes = 64;
constexpr int kMaxPacketBytes = 4096;

struct Topics {
  std::string state;         // prefix/state: ON or OFF, retained
  std::string command;       // prefix/set: ON, OFF or TOGGLE
  std::string availability;  // prefix/availability: online or offline, retained; the will
  std::string discovery;     // discovery prefix/switch/<unique id>/config, retained
  std::string haStatus;      // discovery prefix/status: Home Assistant's own birth message
};

// "modemswitch_" and 16 hex digits of a hash of the folder's canonical path:
// the same folder gives the same id on every start and every machine.
std::string UniqueId(std::string_view canonicalFolder);

Topics MakeTopics(const std::string& topicPrefix, const std::string& discoveryPrefix, const std::string& uniqueId);

// The retained discovery config of the one switch entity (JSON).
std::string DiscoveryConfig(const Topics& topics, const std::string& uniqueId, const std::string& version);

// A JSON string literal (quotes included).
std::string JsonString(std::string_view text);

enum class Command { On, Off, Toggle };
struct ParsedCommand {
  std::optional<Command> command;
  std::string why;  // when there is none: why the payload was ignored
};
// ON, OFF or TOGGLE, in any letter case, with surrounding blanks allowed.
ParsedCommand ParseCommand(std::string_view payload);
const char* CommandVerb(Command command);  // the request tool's verb: on, off, toggle

// A payload for a log line: at most 32 characters, unprintable bytes as \xNN.
std::string Printable(std::string_view payload);

// Delays between attempts to reach the broker: 1 s, doubling up to 30 s;
// Reset() after a successful connection.
class Backoff {
 public:
  std::chrono::milliseconds Next();
  void Reset() { attempt_ = 0; }

 private:
  int attempt_ = 0;
};

}  // namespace mqtt_bridge
