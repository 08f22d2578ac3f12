#include "modemswitchd/daemon_log.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/posix/posix_error.h"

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
  if (status.ok()) return {};
  if (status.source() == platform::Status::Source::Errno) return Cause(status.code());
  return status.text();
}

std::string DaemonLog::Cause(int err) const {
  if (russian_) {
    struct Known {
      int code;
      const char* ru;
    };
    static const Known kKnown[] = {
        {EACCES, "нет прав доступа"},
        {EPERM, "операция не разрешена"},
        {ENOENT, "нет такого файла или папки"},
        {ENOTDIR, "часть пути — не папка"},
        {EROFS, "файловая система только для чтения"},
        {ENOSPC, "на диске нет места"},
        {EBUSY, "устройство или файл заняты"},
        {EIO, "ошибка ввода-вывода"},
        {ENXIO, "нет такого устройства"},
        {ENODEV, "нет такого устройства"},
        {ENOTTY, "это не последовательный порт"},
        {ELOOP, "слишком длинная цепочка символических ссылок"},
        {ENAMETOOLONG, "слишком длинное имя файла"},
    };
    for (const Known& k : kKnown)
      if (k.code == err) return k.ru;
  }
  return platform::PosixError("", err).text();
}

}  // namespace modemswitchd
