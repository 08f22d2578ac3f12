#include "modemswitch-mqtt/bridge_logic.h"

#include <cstdint>
#include <cstdio>

#include "platform/common/json_writer.h"
#include "platform/common/messages.h"
#include "platform/status_words.h"

namespace mqtt_bridge {

std::string Hash16(std::string_view text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char out[20];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(hash));
  return out;
}

std::string UniqueId(std::string_view machineId, std::string_view instanceId) {
  // The separator keeps "ab"+"c" and "a"+"bc" apart.
  return "modemswitch_" + Hash16(std::string(machineId) + "\n" + std::string(instanceId));
}

std::string LegacyUniqueId(std::string_view canonicalFolder) { return "modemswitch_" + Hash16(canonicalFolder); }

namespace {

// Each command's payload on the broker and the request tool's verb for it.
struct CommandName {
  Command command;
  const char* payload;
  const char* verb;
};
constexpr CommandName kCommandNames[] = {
    {Command::On, "ON", "on"}, {Command::Off, "OFF", "off"}, {Command::Toggle, "TOGGLE", "toggle"}};

const CommandName& NameOf(Command command) {
  for (const CommandName& n : kCommandNames)
    if (n.command == command) return n;
  return kCommandNames[2];
}

}  // namespace

ParsedCommand ParseCommand(std::string_view payload) {
  ParsedCommand parsed;
  if (payload.size() > kMaxPayloadBytes) {
    parsed.tooLong = true;
    parsed.payload = Printable(payload);
    return parsed;
  }
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!payload.empty() && blank(payload.front())) payload.remove_prefix(1);
  while (!payload.empty() && blank(payload.back())) payload.remove_suffix(1);
  std::string upper;
  for (char c : payload) upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  for (const CommandName& n : kCommandNames)
    if (upper == n.payload) parsed.command = n.command;
  if (!parsed.command) parsed.payload = Printable(payload);
  return parsed;
}


const char* CommandVerb(Command command) { return NameOf(command).verb; }

const char* CommandPayload(Command command) { return NameOf(command).payload; }

std::string Printable(std::string_view payload) {
  std::string out;
  std::size_t shown = 0;
  for (unsigned char c : payload) {
    if (shown++ == 32) {
      out += "...";
      break;
    }
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\x%02x", c);
      out += esc;
    }
  }
  return out;
}

std::chrono::milliseconds Backoff::Next() {
  static constexpr long kDelays[] = {1000, 2000, 4000};
  const long ms = kDelays[attempt_ < 2 ? attempt_ : 2];
  if (attempt_ < 2) ++attempt_;
  return std::chrono::milliseconds(ms);
}

std::string CheckStateLine(const platform::LampState& state, bool russian) {
  if (!state.running) return platform::Say(russian, {"не запущен", "not running"});
  return state.on ? platform::Say(russian, {"запущен, лампа включена", "running, lamp on"})
                  : platform::Say(russian, {"запущен, лампа выключена", "running, lamp off"});
}

const LoopWords kLoopWords = {
    {"сигналы остановки нельзя принимать: {cause}", "cannot receive the stop signals: {cause}"},
    {"за папкой нельзя следить: {cause}", "cannot follow the files folder: {cause}"},
    {"ожидание событий прервано: {cause}", "waiting for events failed: {cause}"},
};

std::string CauseText(const platform::Status& status, bool russian) {
  const std::string words = platform::CauseWords(status, russian);
  return status.context().empty() ? words : status.context() + ": " + words;
}

}  // namespace mqtt_bridge
