#pragma once
// How modemswitch-mqtt reads what it hears and names what it is: the
// command payloads, the identity's hashes, the reconnection delays, the
// report of --check and the log's words (the topics and the discovery
// records are in discovery.h). No sockets and no files here.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "modemswitch-mqtt/discovery.h"
#include "platform/common/messages.h"
#include "platform/lamp_state.h"
#include "platform/status.h"

namespace mqtt_bridge {

// A command payload longer than this is not looked at; the broker is asked
// not to send the bridge packets above kMaxPacketBytes at all (MQTT 5).
constexpr std::size_t kMaxPayloadBytes = 64;
constexpr int kMaxPacketBytes = 4096;

// A JSON string literal (platform/common/json_writer.h).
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

// The loop's own failures, each a sentence with the system's cause.
struct LoopWords {
  platform::Text signals;  // the stop signals cannot be received
  platform::Text folder;   // the files folder cannot be followed
  platform::Text wait;     // waiting for events failed
};
extern const LoopWords kLoopWords;

// The log's language, for the parts that speak: a sentence in Russian or in
// English with its values filled in.
class Voice {
 public:
  explicit Voice(bool russian) : russian_(russian) {}
  std::string operator()(const platform::Text& text, platform::Fill fill = {}) const {
    return platform::Say(russian_, text, fill);
  }
  std::string Cause(const platform::Status& status) const { return CauseText(status, russian_); }
  bool russian() const { return russian_; }

 private:
  bool russian_;
};

}  // namespace mqtt_bridge
