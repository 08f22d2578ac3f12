#pragma once
// The lamp state file: modemswitch's own report of what its lamp shows,
// kept in its files folder for other programs to read.
//
//   lamp=on
//   since=2026-12-16T18:30:05+03:00
//
// Readers accept LF and CRLF line ends, ignore unknown keys and blank lines.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

constexpr const char* kLampStateFileName = "lamp-state.txt";

struct LampState {
  bool running = false;
  bool on = false;
  std::string since;
};

std::string FormatLampState(bool on, std::string_view since, bool crlf);
// The state in a file's text; nothing when it holds no valid "lamp" line.
// `running` stays false: the text cannot tell.
std::optional<LampState> ParseLampState(std::string_view text);

}  // namespace platform
