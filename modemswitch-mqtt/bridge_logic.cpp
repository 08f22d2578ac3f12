#include "modemswitch-mqtt/bridge_logic.h"

#include <cstdint>
#include <cstdio>

namespace mqtt_bridge {

std::string UniqueId(std::string_view canonicalFolder) {
  // FNV-1a, 64 bits: stable across builds and machines, unlike std::hash.
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : canonicalFolder) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char text[40];
  std::snprintf(text, sizeof text, "modemswitch_%016llx", static_cast<unsigned long long>(hash));
  return text;
}

Topics MakeTopics(const std::string& topicPrefix, const std::string& discoveryPrefix, const std::string& uniqueId) {
  Topics t;
  t.state = topicPrefix + "/state";
  t.command = topicPrefix + "/set";
  t.availability = topicPrefix + "/availability";
  t.discovery = discoveryPrefix + "/switch/" + uniqueId + "/config";
  t.haStatus = discoveryPrefix + "/status";
  return t;
}

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char esc[8];
          std::snprintf(esc, sizeof esc, "\\u%04x", c);
          out += esc;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string DiscoveryConfig(const Topics& topics, const std::string& uniqueId, const std::string& version) {
  std::string j = "{";
  j += "\"name\":null,";  // the entity takes the device's name
  j += "\"unique_id\":" + JsonString(uniqueId) + ",";
  j += "\"object_id\":" + JsonString(uniqueId) + ",";
  j += "\"icon\":\"mdi:lightbulb\",";
  j += "\"command_topic\":" + JsonString(topics.command) + ",";
  j += "\"state_topic\":" + JsonString(topics.state) + ",";
  j += "\"availability_topic\":" + JsonString(topics.availability) + ",";
  j += "\"payload_available\":\"online\",\"payload_not_available\":\"offline\",";
  j += "\"payload_on\":\"ON\",\"payload_off\":\"OFF\",\"state_on\":\"ON\",\"state_off\":\"OFF\",";
  j += "\"optimistic\":false,\"qos\":1,\"retain\":false,";
  j += "\"device\":{";
  j += "\"identifiers\":[" + JsonString(uniqueId) + "],";
  j += "\"name\":\"Modem Switch\",";
  j += "\"model\":\"modemswitch (relay on an analog modem)\",";
  j += "\"manufacturer\":\"modemswitch\",";
  j += "\"sw_version\":" + JsonString(version);
  j += "}}";
  return j;
}

ParsedCommand ParseCommand(std::string_view payload) {
  ParsedCommand parsed;
  if (payload.size() > kMaxPayloadBytes) {
    parsed.why = "payload of " + std::to_string(payload.size()) + " bytes is too long";
    return parsed;
  }
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!payload.empty() && blank(payload.front())) payload.remove_prefix(1);
  while (!payload.empty() && blank(payload.back())) payload.remove_suffix(1);
  std::string upper;
  for (char c : payload) upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  if (upper == "ON") parsed.command = Command::On;
  else if (upper == "OFF") parsed.command = Command::Off;
  else if (upper == "TOGGLE") parsed.command = Command::Toggle;
  else parsed.why = "unknown payload \"" + Printable(payload) + "\" (ON, OFF or TOGGLE)";
  return parsed;
}

const char* CommandVerb(Command command) {
  switch (command) {
    case Command::On: return "on";
    case Command::Off: return "off";
    case Command::Toggle: return "toggle";
  }
  return "toggle";
}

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
  int shift = attempt_ < 5 ? attempt_ : 5;
  if (attempt_ < 100) ++attempt_;
  long ms = 1000L << shift;
  return std::chrono::milliseconds(ms > 30000 ? 30000 : ms);
}

}  // namespace mqtt_bridge
