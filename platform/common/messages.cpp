#include "platform/common/messages.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace platform {

std::string Say(bool russian, const Text& text, Fill fill) {
  // One pass over the sentence: a value is put in as it is, so a value that
  // holds "{name}" itself is never filled in again.
  const std::string_view in = russian ? text.ru : text.en;
  std::string out;
  std::size_t from = 0;
  for (std::size_t open = in.find('{'); open != std::string_view::npos; open = in.find('{', from)) {
    const std::size_t close = in.find('}', open + 1);
    if (close == std::string_view::npos) break;
    const std::string_view name = in.substr(open + 1, close - open - 1);
    const std::string* value = nullptr;
    for (const auto& [key, v] : fill)
      if (name == key) {
        value = &v;
        break;
      }
    out.append(in, from, open - from);
    if (value) {
      out += *value;
      from = close + 1;
    } else {
      out += '{';
      from = open + 1;
    }
  }
  out.append(in, from, std::string_view::npos);
  return out;
}

void HelpColumns(std::string& out, const std::string& left, const std::string& right, std::size_t width) {
  std::size_t chars = 0;
  for (unsigned char c : left) chars += (c & 0xC0) != 0x80;
  std::string pad = "  " + left + std::string(chars < width ? width - chars : 1, ' ');
  std::size_t from = 0;
  for (;;) {
    const std::size_t end = right.find('\n', from);
    out += pad + right.substr(from, end == std::string::npos ? std::string::npos : end - from) + "\n";
    if (end == std::string::npos) break;
    from = end + 1;
    pad = std::string(width + 2, ' ');
  }
}

bool RussianLocale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    if (v != nullptr && v[0] != '\0') return std::strncmp(v, "ru", 2) == 0;
  }
  return false;
}

}  // namespace platform
