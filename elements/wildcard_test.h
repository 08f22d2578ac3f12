#pragma once
// WildcardTest: tests a text against a wildcard pattern.
//
// Test pulls the text as a String from Text (PullString with an empty
// default: unlinked or Break, the arrived value is used and consumed), matches
// it against Pattern and hands the text as pulled over to Matched or
// Unmatched. With IgnoreCase both the text and the pattern are lower-cased
// with the code page's ANSI lower-casing before matching.
//
// The pattern is anchored at both ends: "*" matches any run of bytes, the
// empty run included; "?" exactly one byte; "#" exactly one decimal digit;
// every other byte itself. So "0" matches "0" and nothing else ("00", " 0",
// "0.0" and "" do not).

#include <cstdint>
#include <string>
#include <string_view>

#include "core/element.h"
#include "core/link.h"
#include "core/value.h"

namespace elements {

class WildcardTest : public core::Element {
 public:
  struct Settings {
    std::string Pattern;
    bool IgnoreCase = false;
  };
  WildcardTest() : WildcardTest(Settings{}) {}
  explicit WildcardTest(Settings s) : settings(std::move(s)) {}

  void Test(core::Value& value, std::uint16_t index);

  // The match itself, case as given. Greedy with one star checkpoint: time
  // O(text x pattern) at worst, constant extra space.
  static bool Matches(std::string_view text, std::string_view pattern);

  Settings settings;
  core::Link Text;  // data point
  core::Link Matched;
  core::Link Unmatched;
};

}  // namespace elements
