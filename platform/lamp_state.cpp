#include "platform/lamp_state.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string FormatLampState(bool on, std::string_view since, bool crlf, std::string_view program,
                            std::string_view error) {
  const char* eol = crlf ? "\r\n" : "\n";
  std::string text = on ? "lamp=on" : "lamp=off";
  text += eol;
  text += "since=";
  text += since;
  text += eol;
  if (!program.empty()) {
    text += "program=";
    text += program;
    text += eol;
  }
  // One line whatever the text holds; a reader trims the ends anyway.
  std::string line;
  for (char c : error) line += (c == '\r' || c == '\n') ? ' ' : c;
  const std::string_view trimmed = Trim(line);
  if (!trimmed.empty()) {
    text += "error=";
    text += trimmed;
    text += eol;
  }
  return text;
}

std::optional<LampState> ParseLampState(std::string_view text) {
  LampState state;
  bool haveLamp = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = Trim(line.substr(0, eq));
    const std::string_view value = Trim(line.substr(eq + 1));
    if (key == "lamp") {
      if (value == "on" || value == "off") {
        state.on = value == "on";
        haveLamp = true;
      } else {
        haveLamp = false;  // the last lamp line counts, and this one is not valid
      }
    } else if (key == "since") {
      state.since = std::string(value);
    } else if (key == "program") {
      state.program = std::string(value);
    } else if (key == "error") {
      state.error = std::string(value);
    }
  }
  if (!haveLamp) return std::nullopt;
  return state;
}

std::string FormatLocalTime(int year, int month, int day, int hour, int minute, int second,
                            long utcOffsetSeconds) {
  const char sign = utcOffsetSeconds < 0 ? '-' : '+';
  const long offsetMinutes = std::labs(utcOffsetSeconds) / 60;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", year, month, day,
                hour, minute, second, sign, offsetMinutes / 60, offsetMinutes % 60);
  return buffer;
}

}  // namespace platform
