#pragma once
// JSON written by one small writer that escapes every string it is given,
// for what the programs publish (the bridge's discovery records and
// attributes): no record is ever put together by concatenation.

#include <initializer_list>
#include <string>
#include <string_view>

namespace platform {

// A JSON string literal (quotes included); bytes that are not valid UTF-8
// become U+FFFD, so the text stays valid JSON whatever a file held.
std::string JsonString(std::string_view text);

// One JSON object, its members in the order they are added.
class JsonObject {
 public:
  JsonObject& String(std::string_view name, std::string_view value);
  // The string, or null when it is empty.
  JsonObject& StringOrNull(std::string_view name, std::string_view value);
  JsonObject& Null(std::string_view name);
  JsonObject& Bool(std::string_view name, bool value);
  JsonObject& Int(std::string_view name, long value);
  JsonObject& Object(std::string_view name, const JsonObject& value);
  JsonObject& Strings(std::string_view name, std::initializer_list<std::string_view> values);
  std::string Text() const { return "{" + members_ + "}"; }

 private:
  JsonObject& Member(std::string_view name, std::string_view json);
  std::string members_;
};

}  // namespace platform
