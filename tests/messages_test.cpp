// The sentences of the tools and the service: each {name} is filled in once,
// in one pass, whatever the values hold.

#include <gtest/gtest.h>

#include <string>

#include "platform/common/messages.h"
#include "tests/real/scoped_env.h"

namespace {

TEST(Say, FillsEachPlaceholderOnceInOnePass) {
  struct Case {
    const char* what;
    const char* sentence;
    std::string first, second;  // the values of {a} and {cause}
    const char* expected;
  };
  const Case cases[] = {
      {"plain", "{a}: {cause}.", "open x", "denied", "open x: denied."},
      {"a value holding a later name", "{a}: {cause}.", "file {cause}", "denied", "file {cause}: denied."},
      {"a value holding an earlier name", "{a}: {cause}.", "x", "{a}", "x: {a}."},
      {"a value holding its own name", "{a} and {a}", "{a}", "", "{a} and {a}"},
      {"a name twice", "{a}, {a}", "1", "", "1, 1"},
      {"an unknown name and a lone brace stay", "{b} { {a", "1", "", "{b} { {a"},
      {"a brace before the name", "{{a}}", "1", "", "{1}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const platform::Text text{c.sentence, c.sentence};
    EXPECT_EQ(platform::Say(false, text, {{"a", c.first}, {"cause", c.second}}), c.expected);
  }
  EXPECT_EQ(platform::Say(true, {"по-русски {a}", "in English {a}"}, {{"a", "1"}}), "по-русски 1");
}

// The columns of the help: the left one padded by characters, so that a
// Russian option lines up with a Latin one, and a right one of several lines
// indented under itself.
TEST(HelpColumns, PadsByCharactersAndIndentsFollowingLines) {
  struct Case {
    const char* what;
    const char* left;
    const char* right;
    const char* expected;
  };
  const Case cases[] = {
      {"Latin", "--folder DIR", "the folder", "  --folder DIR    the folder\n"},
      {"Cyrillic, counted by characters", "--folder ПАПКА", "папка", "  --folder ПАПКА  папка\n"},
      {"wider than the column: one space", "--a-very-long-option", "x", "  --a-very-long-option x\n"},
      {"a right column of two lines", "-h", "эта\nсправка", "  -h              эта\n                  справка\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out;
    platform::HelpColumns(out, c.left, c.right, 16);
    EXPECT_EQ(out, c.expected);
  }
}

// The language of the messages: the first of LC_ALL, LC_MESSAGES and LANG
// that is set and not empty decides, as gettext chooses.
TEST(RussianLocale, TheFirstVariableSetAndNotEmptyDecides) {
  struct Case {
    const char* what;
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    bool russian;
  };
  const Case cases[] = {
      {"LANG alone", nullptr, nullptr, "ru_RU.UTF-8", true},
      {"LANG English", nullptr, nullptr, "en_GB.UTF-8", false},
      {"nothing set", nullptr, nullptr, nullptr, false},
      {"LC_ALL before LANG", "C", nullptr, "ru_RU.UTF-8", false},
      {"LC_MESSAGES before LANG", nullptr, "ru_RU.UTF-8", "C", true},
      {"an empty LC_ALL counts as not set", "", nullptr, "ru_RU.UTF-8", true},
      {"an empty LC_MESSAGES counts as not set", nullptr, "", "ru_RU.UTF-8", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedEnv all("LC_ALL", c.lcAll);
    ScopedEnv messages("LC_MESSAGES", c.lcMessages);
    ScopedEnv lang("LANG", c.lang);
    EXPECT_EQ(platform::RussianLocale(), c.russian);
  }
}

}  // namespace
