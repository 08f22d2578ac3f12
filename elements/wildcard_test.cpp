#include "elements/wildcard_test.h"

#include "core/cp1251.h"
#include "core/pull.h"

namespace elements {

namespace {
// A pattern byte other than "*" against one text byte.
bool MatchesOne(char pattern, char text) {
  if (pattern == '?') return true;
  if (pattern == '#') return text >= '0' && text <= '9';
  return pattern == text;
}
}  // namespace

bool WildcardTest::Matches(std::string_view text, std::string_view pattern) {
  // Every pattern byte but "*" takes exactly one text byte, so when a later
  // part fails it is enough to let the most recent "*" take one byte more:
  // an earlier "*" taking more could only reach positions the latest one
  // reaches too.
  std::size_t t = 0;
  std::size_t p = 0;
  std::size_t star = std::string_view::npos;  // pattern position of the latest "*"
  std::size_t starText = 0;                   // text position that "*" run ends at
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      starText = t;
    } else if (p < pattern.size() && MatchesOne(pattern[p], text[t])) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++starText;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

void WildcardTest::Test(core::Value& value, std::uint16_t) {
  std::string text = core::PullString(value, Text, "");
  bool matched = settings.IgnoreCase ? Matches(core::Cp1251Lower(text), core::Cp1251Lower(settings.Pattern))
                                     : Matches(text, settings.Pattern);
  value = core::Value::String(std::move(text));
  core::HandOver(value, matched ? Matched : Unmatched);
}

}  // namespace elements
