// Fuzzes the wildcard match: random text and pattern pairs against a plain
// dynamic-programming reference (on short inputs), and the WildcardTest
// element with and without IgnoreCase.
//
// Input: a flags byte (bit 0: IgnoreCase), a pattern length byte, the
// pattern, and the rest is the text.
//
// Properties checked: Matches agrees with the reference; "*" matches
// everything; adding a "*" at either end of a matching pattern keeps it
// matching; a text without "#" matches itself as a pattern; the element
// hands the text over to Matched or Unmatched as the match of the
// lower-cased text and pattern (IgnoreCase) or of both as given says.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/cp1251.h"
#include "core/link.h"
#include "core/value.h"
#include "elements/wildcard_test.h"
#include "fuzz/fuzz_check.h"

using core::Value;
using elements::WildcardTest;

namespace {

// match[i][j]: the first i text bytes against the first j pattern bytes.
bool Reference(std::string_view text, std::string_view pattern) {
  const std::size_t n = text.size();
  const std::size_t m = pattern.size();
  std::vector<std::vector<char>> match(n + 1, std::vector<char>(m + 1, 0));
  match[0][0] = 1;
  for (std::size_t j = 1; j <= m; ++j) match[0][j] = pattern[j - 1] == '*' && match[0][j - 1];
  for (std::size_t i = 1; i <= n; ++i) {
    for (std::size_t j = 1; j <= m; ++j) {
      const char p = pattern[j - 1];
      const char t = text[i - 1];
      if (p == '*') {
        match[i][j] = match[i][j - 1] || match[i - 1][j];
      } else if (p == '?' || (p == '#' && t >= '0' && t <= '9') || (p != '#' && p == t)) {
        match[i][j] = match[i - 1][j - 1];
      }
    }
  }
  return match[n][m] != 0;
}

struct Sink : core::Element {
  std::vector<Value> got;
  void Take(Value& v, std::uint16_t) { got.push_back(v); }
};

constexpr std::size_t kReferenceLimit = 48;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  core::SetLinksLive(true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  InputReader in(data, size);
  const bool ignoreCase = (in.Byte() & 1) != 0;
  const std::string pattern = in.Take(in.Byte());
  const std::string text = in.Rest();

  const bool matched = WildcardTest::Matches(text, pattern);
  if (text.size() <= kReferenceLimit && pattern.size() <= kReferenceLimit) {
    FUZZ_CHECK(matched == Reference(text, pattern));
  }
  FUZZ_CHECK(WildcardTest::Matches(text, "*"));
  if (matched) {
    FUZZ_CHECK(WildcardTest::Matches(text, pattern + "*"));
    FUZZ_CHECK(WildcardTest::Matches(text, "*" + pattern));
  }
  if (text.find('#') == std::string::npos) FUZZ_CHECK(WildcardTest::Matches(text, text));
  if (pattern.find_first_of("*?#") == std::string::npos) FUZZ_CHECK(WildcardTest::Matches(text, pattern) == (text == pattern));

  WildcardTest w({.Pattern = pattern, .IgnoreCase = ignoreCase});
  Sink yes;
  Sink no;
  w.Matched = core::To<&Sink::Take>(yes);
  w.Unmatched = core::To<&Sink::Take>(no);
  core::FireLink(core::To<&WildcardTest::Test>(w), Value::String(text));
  const std::string lt = core::Cp1251Lower(text);
  const std::string lp = core::Cp1251Lower(pattern);
  const bool want = ignoreCase ? WildcardTest::Matches(lt, lp) : matched;
  if (ignoreCase && lt.size() <= kReferenceLimit && lp.size() <= kReferenceLimit) FUZZ_CHECK(want == Reference(lt, lp));
  Sink& got = want ? yes : no;
  FUZZ_CHECK((want ? no : yes).got.empty());
  FUZZ_CHECK(got.got.size() == 1 && got.got[0].kind == core::ValueKind::String && got.got[0].text == text);
  return 0;
}
