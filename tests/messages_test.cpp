// The sentences of the tools and the service: each {name} is filled in once,
// in one pass, whatever the values hold.

#include <gtest/gtest.h>

#include <string>

#include "platform/common/messages.h"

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

}  // namespace
