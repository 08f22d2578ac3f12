#pragma once
// A look into the discovery records without a JSON library: the value of one
// key as written, enough for the flat records the bridge publishes.

#include <string>

namespace mqtt_bridge {

// The value of "key": the first one in json, as written ("" when absent).
// Used on a nested object's value, it finds that object's own key.
inline std::string JsonValue(const std::string& json, const std::string& key) {
  const std::string mark = "\"" + key + "\":";
  const std::size_t at = json.find(mark);
  if (at == std::string::npos) return "";
  std::size_t end = at + mark.size();
  int depth = 0;
  bool quoted = false;
  for (; end < json.size(); ++end) {
    const char c = json[end];
    if (quoted) {
      if (c == '\\') ++end;
      else if (c == '"') quoted = false;
      continue;
    }
    if (c == '"') quoted = true;
    else if (c == '{' || c == '[') ++depth;
    else if (c == '}' || c == ']') {
      if (depth == 0) break;
      --depth;
    } else if (c == ',' && depth == 0) break;
  }
  return json.substr(at + mark.size(), end - at - mark.size());
}

}  // namespace mqtt_bridge
