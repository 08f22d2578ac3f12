#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/cp1251.h"
#include "core/link.h"
#include "elements/wildcard_test.h"
#include "platform/sim/sim_platform.h"

using core::To;
using core::Value;
using elements::WildcardTest;

namespace {

// The match exactly as defined, by plain recursion: text and pattern each get
// one NUL appended; "*" tries the rest of the pattern at every position up to
// and including the appended NUL; "?" takes one byte that is not the appended
// NUL; "#" one digit; any other byte itself; success when the appended NULs
// meet. Exponential at worst: only for short strings.
bool ReferenceMatch(const std::string& text, const std::string& pattern) {
  const std::string t = text + '\0';
  const std::string m = pattern + '\0';
  auto at = [](const std::string& s, std::size_t i) -> int { return i < s.size() ? static_cast<unsigned char>(s[i]) : -1; };
  std::function<bool(std::size_t, std::size_t)> match = [&](std::size_t i, std::size_t j) -> bool {
    if (i >= t.size() || j >= m.size()) return false;  // past an appended NUL
    if (i == text.size() && j == pattern.size()) return true;  // the appended NULs meet
    char c = m[j];
    if (j < pattern.size() && c == '*') {
      for (std::size_t k = i; k <= text.size(); ++k)
        if (match(k, j + 1)) return true;
      return false;
    }
    if (j < pattern.size() && c == '?') return i < text.size() && match(i + 1, j + 1);
    if (j < pattern.size() && c == '#') return at(t, i) >= '0' && at(t, i) <= '9' && match(i + 1, j + 1);
    return t[i] == c && match(i + 1, j + 1);
  };
  return match(0, 0);
}

TEST(WildcardMatchTest, TableOfCases) {
  using std::string;
  struct Case {
    string pattern;
    string text;
    bool matches;
  };
  const Case cases[] = {
      // A literal is anchored at both ends.
      {"0", "0", true}, {"0", "00", false}, {"0", " 0", false}, {"0", "0.0", false}, {"0", "", false},
      {"", "", true}, {"", "a", false}, {"abc", "abc", true}, {"abc", "abd", false}, {"abc", "ab", false},
      // "*" takes any run, the empty one too.
      {"*", "", true}, {"*", "anything", true}, {"**", "", true}, {"a*", "a", true}, {"a*", "ab", true},
      {"a*", "ba", false}, {"*a", "ba", true}, {"*a", "ab", false}, {"a*b*c", "aXbYc", true},
      {"a*b*c", "abcb", false}, {"a*b*c", "abcbc", true}, {"*ab", "aab", true}, {"*aab", "aaab", true},
      // "?" takes exactly one byte.
      {"?", "", false}, {"?", "a", true}, {"?", "ab", false}, {"??", "a", false}, {"*?", "", false},
      {"*?", "x", true}, {"a?c", "a?c", true}, {"a?c", "abc", true}, {"?", "*", true},
      // "#" takes exactly one digit.
      {"#", "5", true}, {"#", "a", false}, {"#", "", false}, {"##", "12", true}, {"##", "1a", false},
      {"#*", "9abc", true}, {"*#", "abc", false}, {"#", "#", false},
      // An embedded NUL is an ordinary byte; it is not the end of the text.
      {"?", string("\0", 1), true}, {string("a\0", 2), "a", false}, {"a", string("a\0", 2), false},
      {"a*", string("a\0b", 3), true},
      // No case folding here.
      {"ABC", "abc", false},
      // Many stars and a failing tail finish quickly.
      {"*a*a*a*a*a*a*a*a*a*b", string(3000, 'a'), false},
      {"*a*a*a*a*a*a*a*a*a*b", string(3000, 'a') + "b", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WildcardTest::Matches(c.text, c.pattern), c.matches) << "pattern \"" << c.pattern << "\" text \""
                                                                   << c.text << "\"";
    if (c.text.size() < 20) {
      EXPECT_EQ(ReferenceMatch(c.text, c.pattern), c.matches) << "reference: " << c.pattern;
    }
  }
}

TEST(WildcardMatchTest, AgreesWithTheDefinitionOnRandomShortStrings) {
  std::mt19937 random(20261215);
  const std::string patternBytes("ab1*?#\0", 7);
  const std::string textBytes("ab1*\0", 5);
  auto draw = [&](const std::string& alphabet, int maxLength) {
    std::string s(std::uniform_int_distribution<int>(0, maxLength)(random), ' ');
    for (char& c : s) c = alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
    return s;
  };
  int matched = 0;
  for (int n = 0; n < 20000; ++n) {
    std::string pattern = draw(patternBytes, 6);
    std::string text = draw(textBytes, 7);
    bool expected = ReferenceMatch(text, pattern);
    ASSERT_EQ(WildcardTest::Matches(text, pattern), expected) << "pattern \"" << pattern << "\" text \"" << text << "\"";
    matched += expected;
  }
  EXPECT_GT(matched, 1000);  // both outcomes are well represented
}

class WildcardTestElementTest : public ::testing::Test {
 protected:
  WildcardTestElementTest() { core::SetLinksLive(true); }

  struct Probe : core::Element {
    explicit Probe(std::string n = "") : name(std::move(n)) {}
    std::vector<std::string> got;
    std::string name;
    Value answer;
    void Receive(Value& v, std::uint16_t) {
      got.push_back(name + ":" + core::KindName(v.kind) + ":" + v.text);
    }
    void Answer(Value& v, std::uint16_t) { v = answer; }
  };

  // Tests arrived against element and returns what came out.
  std::vector<std::string> Run(WildcardTest& element, const Value& arrived) {
    element.Matched = To<&Probe::Receive>(matched);
    element.Unmatched = To<&Probe::Receive>(unmatched);
    matched.got.clear();
    unmatched.got.clear();
    core::FireLink(To<&WildcardTest::Test>(element), arrived);
    std::vector<std::string> all = matched.got;
    all.insert(all.end(), unmatched.got.begin(), unmatched.got.end());
    return all;
  }

  platform::sim::SimPlatform sim;
  Probe matched{"M"};
  Probe unmatched{"U"};
};

using Texts = std::vector<std::string>;

TEST_F(WildcardTestElementTest, IgnoreCaseFoldsTextAndPatternButPassesTheTextAsPulled) {
  WildcardTest exact{{.Pattern = "Abc*", .IgnoreCase = false}};
  WildcardTest folded{{.Pattern = "Abc*", .IgnoreCase = true}};
  EXPECT_EQ(Run(exact, Value::String("ABCd")), (Texts{"U:String:ABCd"}));
  EXPECT_EQ(Run(folded, Value::String("ABCd")), (Texts{"M:String:ABCd"}));

  // Cyrillic capitals, Ё included, fold to their small letters.
  WildcardTest cyrillic{{.Pattern = core::Text("ПРИВЕТ, ЁЖ*"), .IgnoreCase = true}};
  std::string text = core::Text("привет, ёжик");
  EXPECT_EQ(Run(cyrillic, Value::String(text)), (Texts{"M:String:" + text}));
  cyrillic.settings.IgnoreCase = false;
  EXPECT_EQ(Run(cyrillic, Value::String(text)), (Texts{"U:String:" + text}));
}

// The pulse watch's "0" check of the duration text.
TEST_F(WildcardTestElementTest, ZeroCheckOfTheDurationText) {
  WildcardTest zero{{.Pattern = "0", .IgnoreCase = true}};
  EXPECT_EQ(Run(zero, Value::String("0")), (Texts{"M:String:0"}));
  EXPECT_EQ(Run(zero, Value::String("00")), (Texts{"U:String:00"}));
  EXPECT_EQ(Run(zero, Value::Integer(0)), (Texts{"M:String:0"}));  // the text as pulled
  EXPECT_EQ(Run(zero, Value::Null()), (Texts{"U:String:"}));

  // A linked Text is pulled instead of the arrived value; Break falls back.
  Probe source;
  zero.Text = To<&Probe::Answer>(source);
  source.answer = Value::String("5");
  EXPECT_EQ(Run(zero, Value::String("0")), (Texts{"U:String:5"}));
  source.answer = Value::Break();
  EXPECT_EQ(Run(zero, Value::String("0")), (Texts{"M:String:0"}));
}

}  // namespace
