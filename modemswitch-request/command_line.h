#pragma once
// modemswitch-request's command line: one table of options and one of
// verbs, read by the parser and by the help.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace request_tool {

struct Options {
  enum class Action { Request, Help, Version, Where };
  enum class Verb { Toggle, On, Off, Status };
  Action action = Action::Request;
  Verb verb = Verb::Toggle;
  int value = 1;
  std::optional<std::string> folder;  // --folder, as given
  std::optional<std::chrono::milliseconds> wait;
  std::string waitText;  // --wait as the user typed it, for the messages
};

struct ParsedArguments {
  bool ok = false;
  Options options;
  std::string error;  // when !ok: what is wrong, a whole sentence in the chosen language
};

// A whole decimal number from 1 to 2147483647, digits only.
std::optional<int> ParseRequestValue(const std::string& text);
// A number of seconds above 0 and at most one day: "5", "0.5", "2.25", and
// with a decimal comma as a Russian user types it, "2,5". Digits beyond the
// millisecond count for nothing.
std::optional<std::chrono::milliseconds> ParseWaitSeconds(const std::string& text);
// A span as --wait would take it back: "5", "2.5" (in Russian "2,5").
std::string WaitSecondsText(std::chrono::milliseconds span, bool russian);

// The verb's word on the command line: "toggle", "on", "off", "status".
const char* VerbName(Options::Verb verb);

// The help text, made from the same table of options the parser reads.
std::string HelpText(bool russian);

ParsedArguments ParseArguments(const std::vector<std::string>& args, bool russian);

}  // namespace request_tool
