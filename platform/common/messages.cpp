#include "platform/common/messages.h"

#include <cstdlib>
#include <cstring>

namespace platform {

std::string Say(bool russian, const Text& text, Fill fill) {
  std::string out = russian ? text.ru : text.en;
  for (const auto& [name, value] : fill) {
    const std::string mark = std::string("{") + name + "}";
    for (std::size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at + value.size()))
      out.replace(at, mark.size(), value);
  }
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
