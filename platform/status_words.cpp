#include "platform/status_words.h"

#include <cerrno>

namespace platform {

std::string CauseWords(const Status& status, bool russian) {
  if (status.ok()) return {};
  if (russian) {
    // A fault of the file itself, not of the system.
    switch (status.fault()) {
      case Status::Fault::NotAFile:
        return "это не файл";
      case Status::Fault::BadContent:
        return "неверный формат содержимого";
      case Status::Fault::Unspecified:
        break;
    }
  }
  if (russian && status.source() == Status::Source::Errno) {
    struct Known {
      int code;
      const char* ru;
    };
    static const Known kKnown[] = {
        {EACCES, "нет прав доступа"},
        {EPERM, "операция не разрешена"},
        {ENOENT, "нет такого файла или папки"},
        {ENOTDIR, "часть пути — не папка"},
#ifdef EROFS
        {EROFS, "файловая система только для чтения"},
#endif
        {ENOSPC, "на диске нет места"},
#ifdef EDQUOT
        {EDQUOT, "превышена дисковая квота"},
#endif
        {EBUSY, "файл, папка или устройство заняты"},
        {EIO, "ошибка ввода-вывода"},
        {ENXIO, "нет такого устройства"},
        {ENODEV, "нет такого устройства"},
        // Only the serial port is asked whether it is a terminal.
        {ENOTTY, "это не последовательный порт"},
#ifdef ELOOP
        {ELOOP, "слишком длинная цепочка символических ссылок"},
#endif
        {ENAMETOOLONG, "слишком длинное имя файла"},
        {ENOEXEC, "это не исполняемая программа"},
        {ENOMEM, "недостаточно памяти"},
        {EMFILE, "открыто слишком много файлов"},
        {EINTR, "вызов прерван"},
        // The network, for the MQTT bridge.
        {ECONNREFUSED, "в подключении отказано"},
        {ECONNRESET, "соединение сброшено другой стороной"},
        {ECONNABORTED, "соединение прервано"},
        {EPIPE, "соединение закрыто другой стороной"},
        {ETIMEDOUT, "время ожидания истекло"},
        {EHOSTUNREACH, "узел недоступен"},
        {ENETUNREACH, "сеть недоступна"},
        {ENETDOWN, "сеть не работает"},
        {EADDRNOTAVAIL, "адрес недоступен"},
        {EPROTO, "ошибка протокола"},
    };
    for (const Known& k : kKnown)
      if (k.code == status.code()) return k.ru;
  }
  if (!status.text().empty()) return status.text();
  return (russian ? "ошибка " : "error ") + std::to_string(status.code());
}

}  // namespace platform
