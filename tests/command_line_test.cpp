// The command-line table shared by the programs: what each rule does to an
// argument, and the sentences of its refusals in both languages.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/common/command_line.h"

namespace platform {
namespace {

// Runs short argument lists through ParseOptions against a two-rule table and compares the
// returned sentence, where an empty string means success, and the struct the rules filled. A
// matching rule's lambda writes into Line, while TakeOther gets arguments that match no rule. The
// same table then feeds the help text, so parsing and help are checked against one definition in
// both languages.
struct Line {
  std::string folder;
  bool check = false;
  std::vector<std::string> others;
};

// Text pairs hold Russian first, English second. The null placeholder pair goes with --check
// taking no value.
const Option<Line> kOptions[] = {
    {"--folder", "-f", {"ПАПКА", "DIR"}, {"папка", "the folder"},
     [](Line& line, const std::string* value, bool) -> std::string {
       // Relies on the parser refusing a missing value before this call; "--folder=" still
       // arrives, as an empty string.
       if (value->empty()) return "empty";
       line.folder = *value;
       return {};
     }},
    {"--check", nullptr, {nullptr, nullptr}, {"проверить", "check"},
     [](Line& line, const std::string*, bool) -> std::string {
       line.check = true;
       return {};
     }},
};

// A non-empty return refuses the argument and becomes the result of ParseOptions unchanged.
std::string TakeOther(Line& line, const std::string& arg, bool) {
  if (arg == "verb") {
    line.others.push_back(arg);
    return {};
  }
  return "other: " + arg;
}

TEST(CommandLineTable, EachRuleAndEachRefusal) {
  const ParseRules bridgeRules;                   // a value on a flag refused, the last value wins
  const ParseRules toolRules{false, true};        // "--check=x" no option; a value given twice refused
  struct Case {
    const char* name;
    std::vector<std::string> args;
    // A reference, so the rules objects must outlive the cases.
    const ParseRules& rules;
    bool withOther;
    const char* error;  // "" for none
    const char* folder;
  };
  // In the "given twice" case folder stays "a" because the refusal comes before the second value
  // is stored.
  const Case cases[] = {
      {"long, short and = forms", {"--folder", "a", "-f", "b", "--folder=c", "--check"}, bridgeRules, false, "", "c"},
      {"an empty value after =", {"--folder="}, bridgeRules, false, "empty", ""},
      {"the value missing at the end", {"--check", "-f"}, bridgeRules, false, "option -f needs a value", ""},
      {"a value on a flag", {"--check=yes"}, bridgeRules, false, "option --check takes no value", ""},
      {"a value on a flag, no option", {"--check=yes"}, toolRules, true, "other: --check=yes", ""},
      {"an unknown argument", {"--nope"}, bridgeRules, false, "unknown argument \"--nope\"", ""},
      {"given twice", {"--folder", "a", "--folder=b"}, toolRules, false, "option --folder given twice", "a"},
      {"a flag twice is no repetition", {"--check", "--check"}, toolRules, false, "", ""},
      {"an argument the program takes", {"verb", "--check", "verb"}, bridgeRules, true, "", ""},
      {"a value that looks like an option", {"--folder", "--check"}, bridgeRules, false, "", "--check"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh Line keeps one case's folder out of the next.
    Line line;
    const std::string error = ParseOptions(c.args, kOptions, line, false, c.rules, c.withOther ? TakeOther : nullptr);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(line.folder, c.folder);
  }
  // The cases above don't compare others; this shows that repeated plain arguments are both kept.
  Line line;
  EXPECT_EQ(ParseOptions({"verb", "verb"}, kOptions, line, false, bridgeRules, TakeOther), "");
  EXPECT_EQ(line.others.size(), 2u);
}

TEST(CommandLineTable, RefusalsAndHelpInRussian) {
  Line line;
  EXPECT_EQ(ParseOptions({"x"}, kOptions, line, true), "неизвестный аргумент «x»");
  EXPECT_EQ(ParseOptions({"--folder"}, kOptions, line, true), "после --folder нужно значение");
  EXPECT_EQ(ParseOptions({"--check=1"}, kOptions, line, true), "параметр --check не принимает значения");
  // The refusal names the long form even though only -f was typed.
  EXPECT_EQ(ParseOptions({"-f", "a", "-f", "b"}, kOptions, line, true, {false, true}),
            "параметр --folder указан дважды");
  std::string help;
  // Names are padded to 17 characters after the indent: "--check" gets 10 spaces, while the
  // 18-character folder entry overruns and gets one.
  AppendOptionsHelp(help, kOptions, true, 17);
  EXPECT_EQ(help, "\nПараметры:\n  -f, --folder ПАПКА папка\n  --check          проверить\n");
  const ExitMeaning codes[] = {{0, {"готово", "done"}}, {2, {"неверные параметры", "bad arguments"}}};
  std::string exits;
  AppendExitCodesHelp(exits, codes, false);
  EXPECT_EQ(exits, "\nExit codes:\n  0  done\n  2  bad arguments\n");
}

}  // namespace
}  // namespace platform
