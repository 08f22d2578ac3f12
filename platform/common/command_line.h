#pragma once
// The command line of the tools and the service: one table of options that
// both the parser and the help read, so that the help never names an
// option the parser does not take. A program keeps its choices in its own
// Line type; each option's apply function fills it in from the option's
// value, and says why a value is refused.
//
//   const platform::Option<MyLine> kOptions[] = {
//       {"--folder", nullptr, {"ПАПКА", "DIR"}, {"рабочая папка", "the folder"},
//        [](MyLine& line, const std::string* value, bool) -> std::string {
//          line.folder = *value;
//          return {};
//        }},
//   };
//   std::string error = platform::ParseOptions(args, kOptions, line, russian);

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/common/messages.h"

namespace platform {

template <class Line>
struct Option {
  const char* longName;   // "--folder"
  const char* shortName;  // "-f", or null
  Text valueName;         // {nullptr, nullptr}: the option takes no value
  Text help;
  // What the option does to the line; value is null for an option without
  // one. Returns the error sentence, or "" when the value is good.
  std::string (*apply)(Line& line, const std::string* value, bool russian);

  bool TakesValue() const { return valueName.en != nullptr; }
};

struct ParseRules {
  // "--check=x" for an option without a value: refused with "takes no
  // value"; otherwise the argument names no option at all.
  bool refuseValueOnFlag = true;
  // An option with a value given twice is refused; otherwise the last wins.
  bool refuseRepeatedValue = false;
};

// What a program does with an argument that names no option (a verb, say):
// returns the error sentence, or "" when it took the argument.
template <class Line>
using OtherArgument = std::string (*)(Line& line, const std::string& arg, bool russian);

// The sentences of the parser, in the chosen language.
std::string UnknownArgumentMessage(const std::string& arg, bool russian);
std::string TakesNoValueMessage(const char* option, bool russian);
std::string NeedsValueMessage(const std::string& option, bool russian);
std::string GivenTwiceMessage(const char* option, bool russian);

// The left column of an option's help line: "-h, --host HOST".
std::string OptionHelpName(const char* longName, const char* shortName, const Text& valueName, bool russian);

// Which option arg names: the long or short name alone, or "--long=value"
// for an option with a value (and, when the rules refuse a value on a
// flag, for one without). Returns the index, or -1.
template <class Line, std::size_t N>
int FindOption(const Option<Line> (&options)[N], const std::string& arg, const ParseRules& rules,
               std::optional<std::string>& value) {
  for (std::size_t i = 0; i < N; ++i) {
    const Option<Line>& o = options[i];
    const std::string name = o.longName;
    if (arg == name || (o.shortName && arg == o.shortName)) return static_cast<int>(i);
    if ((o.TakesValue() || rules.refuseValueOnFlag) && arg.size() > name.size() &&
        arg.compare(0, name.size(), name) == 0 && arg[name.size()] == '=') {
      value = arg.substr(name.size() + 1);
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Reads args into line. Returns "" when every argument was taken, else the
// first error as a whole sentence; line then holds what came before it.
template <class Line, std::size_t N>
std::string ParseOptions(const std::vector<std::string>& args, const Option<Line> (&options)[N], Line& line,
                         bool russian, const ParseRules& rules = {}, OtherArgument<Line> other = nullptr) {
  bool seen[N] = {};
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    std::optional<std::string> value;
    const int index = FindOption(options, arg, rules, value);
    if (index < 0) {
      std::string error = other ? other(line, arg, russian) : UnknownArgumentMessage(arg, russian);
      if (!error.empty()) return error;
      continue;
    }
    const Option<Line>& option = options[index];
    if (value && !option.TakesValue()) return TakesNoValueMessage(option.longName, russian);
    if (option.TakesValue() && !value) {
      if (i + 1 == args.size()) return NeedsValueMessage(arg, russian);
      value = args[++i];
    }
    if (rules.refuseRepeatedValue && option.TakesValue() && seen[index])
      return GivenTwiceMessage(option.longName, russian);
    seen[index] = true;
    std::string error = option.apply(line, value ? &*value : nullptr, russian);
    if (!error.empty()) return error;
  }
  return {};
}

// Appends "Options:" and one help line per option, the names padded to
// width characters.
template <class Line, std::size_t N>
void AppendOptionsHelp(std::string& out, const Option<Line> (&options)[N], bool russian, std::size_t width) {
  out += Say(russian, {"\nПараметры:\n", "\nOptions:\n"});
  for (const Option<Line>& o : options)
    HelpColumns(out, OptionHelpName(o.longName, o.shortName, o.valueName, russian), Say(russian, o.help), width);
}

// An exit code and what it means, for the help's last section.
struct ExitMeaning {
  int code;
  Text text;
};

// Appends "Exit codes:" and one line per code.
void AppendExitCodesHelp(std::string& out, const ExitMeaning* meanings, std::size_t count, bool russian);

template <std::size_t N>
void AppendExitCodesHelp(std::string& out, const ExitMeaning (&meanings)[N], bool russian) {
  AppendExitCodesHelp(out, meanings, N, russian);
}

}  // namespace platform
