#include "modemswitchd/daemon_log.h"

#include <cstdlib>
#include <cstring>

#include "platform/posix/posix_error.h"
#include "platform/status_words.h"

namespace modemswitchd {

bool RussianLocale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    if (v != nullptr && v[0] != '\0') return std::strncmp(v, "ru", 2) == 0;
  }
  return false;
}

std::string DaemonLog::Say(const Text& text, Fill fill) const {
  std::string out = russian_ ? text.ru : text.en;
  for (const auto& [name, value] : fill) {
    const std::string mark = std::string("{") + name + "}";
    for (std::size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at + value.size()))
      out.replace(at, mark.size(), value);
  }
  return out;
}

std::string DaemonLog::Cause(const platform::Status& status) const {
  return platform::CauseWords(status, russian_);
}

std::string DaemonLog::Cause(int err) const { return Cause(platform::PosixError("", err)); }

}  // namespace modemswitchd
