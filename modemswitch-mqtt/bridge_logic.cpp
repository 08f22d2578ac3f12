#include "modemswitch-mqtt/bridge_logic.h"

#include <cstdint>
#include <cstdio>

#include "platform/common/json_string.h"
#include "platform/common/messages.h"
#include "platform/status_words.h"

namespace mqtt_bridge {

namespace {

// The device block every record carries, so that Home Assistant puts the
// switch and the problem sensor on one device.
std::string Device(const Announcement& a) {
  std::string j = "\"device\":{";
  j += "\"identifiers\":[" + JsonString(a.uniqueId) + "],";
  j += "\"name\":" + JsonString(a.deviceName) + ",";
  j += "\"model\":\"modemswitch (relay on an analog modem)\",";
  j += "\"manufacturer\":\"modemswitch\",";
  j += "\"sw_version\":" + JsonString(a.version);
  j += "}";
  return j;
}

std::string Origin(const Announcement& a) {
  std::string j = "\"origin\":{\"name\":\"modemswitch-mqtt\",\"sw_version\":" + JsonString(a.version);
  if (!a.supportUrl.empty()) j += ",\"support_url\":" + JsonString(a.supportUrl);
  return j + "}";
}

std::string Availability(const Topics& topics) {
  return "\"availability_topic\":" + JsonString(topics.availability) +
         ",\"payload_available\":\"online\",\"payload_not_available\":\"offline\",";
}

}  // namespace

Topics MakeTopics(const std::string& topicPrefix, const std::string& discoveryPrefix, const std::string& haStatusTopic,
                  const std::string& uniqueId, const std::string& legacyId) {
  Topics t;
  t.state = topicPrefix + "/state";
  t.attributes = topicPrefix + "/attributes";
  t.command = topicPrefix + "/set";
  t.availability = topicPrefix + "/availability";
  t.problem = topicPrefix + "/problem";
  t.problemAttributes = topicPrefix + "/problem/attributes";
  t.switchConfig = discoveryPrefix + "/switch/" + uniqueId + "/config";
  t.problemConfig = discoveryPrefix + "/binary_sensor/" + uniqueId + "/problem/config";
  if (!legacyId.empty() && legacyId != uniqueId) t.legacyConfig = discoveryPrefix + "/switch/" + legacyId + "/config";
  t.haStatus = haStatusTopic;
  return t;
}

std::string SwitchConfig(const Topics& topics, const Announcement& a) {
  std::string j = "{";
  j += "\"name\":null,";  // the entity takes the device's name
  j += "\"unique_id\":" + JsonString(a.uniqueId) + ",";
  j += "\"default_entity_id\":" + JsonString("switch." + a.entity) + ",";
  if (a.deviceClass == DeviceClass::Switch) j += "\"device_class\":\"switch\",";
  if (a.deviceClass == DeviceClass::Outlet) j += "\"device_class\":\"outlet\",";
  j += "\"icon\":\"mdi:lightbulb\",";
  j += "\"command_topic\":" + JsonString(topics.command) + ",";
  j += "\"state_topic\":" + JsonString(topics.state) + ",";
  j += "\"json_attributes_topic\":" + JsonString(topics.attributes) + ",";
  j += Availability(topics);
  j += "\"payload_on\":\"ON\",\"payload_off\":\"OFF\",\"state_on\":\"ON\",\"state_off\":\"OFF\",";
  // The state shows only what modemswitch reports, never what was asked.
  j += "\"optimistic\":false,\"qos\":1,\"retain\":false,";
  j += Device(a) + ",";
  j += Origin(a);
  return j + "}";
}

std::string ProblemConfig(const Topics& topics, const Announcement& a) {
  std::string j = "{";
  j += "\"name\":" + JsonString(a.problemName) + ",";
  j += "\"unique_id\":" + JsonString(a.uniqueId + "_problem") + ",";
  j += "\"default_entity_id\":" + JsonString("binary_sensor." + a.entity + "_problem") + ",";
  j += "\"device_class\":\"problem\",\"entity_category\":\"diagnostic\",";
  j += "\"state_topic\":" + JsonString(topics.problem) + ",";
  j += "\"json_attributes_topic\":" + JsonString(topics.problemAttributes) + ",";
  j += Availability(topics);
  j += "\"payload_on\":\"ON\",\"payload_off\":\"OFF\",\"qos\":1,";
  j += Device(a) + ",";
  j += Origin(a);
  return j + "}";
}

std::string LampAttributes(const platform::LampState& state) {
  return "{\"since\":" + (state.since.empty() ? std::string("null") : JsonString(state.since)) + "}";
}

std::string ProblemAttributes(const platform::LampState& state) {
  return "{\"message\":" + (state.error.empty() ? std::string("null") : JsonString(state.error)) + "}";
}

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

std::string CauseText(const platform::Status& status, bool russian) {
  const std::string words = platform::CauseWords(status, russian);
  return status.context().empty() ? words : status.context() + ": " + words;
}

}  // namespace mqtt_bridge
