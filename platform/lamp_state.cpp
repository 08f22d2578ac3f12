#include "platform/lamp_state.h"

namespace platform {

std::string FormatLampState(bool on, std::string_view since, bool crlf) {
  const char* end = crlf ? "\r\n" : "\n";
  std::string text = std::string("lamp=") + (on ? "on" : "off") + end;
  text += "since=";
  text += since;
  text += end;
  return text;
}

std::optional<LampState> ParseLampState(std::string_view text) {
  LampState state;
  bool haveLamp = false;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = line.substr(0, eq);
    std::string_view value = line.substr(eq + 1);
    if (key == "lamp") {
      if (value == "on") state.on = true;
      else if (value == "off") state.on = false;
      else return std::nullopt;
      haveLamp = true;
    } else if (key == "since") {
      state.since = std::string(value);
    }
  }
  if (!haveLamp) return std::nullopt;
  return state;
}

}  // namespace platform
