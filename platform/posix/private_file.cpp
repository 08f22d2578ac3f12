/*
 * Decides from permission bits the caller passes in, without touching the file itself, and builds
 * the refusal text.
 */
#include "platform/posix/private_file.h"

#include <sys/stat.h>

#include <cstdio>

#include "platform/common/messages.h"

namespace platform::posix {

std::optional<std::string> ReadableByOthers(const std::string& path, unsigned modeBits, bool russian) {
  // Either read bit is enough: 0640 is refused, 0600 passes.
  if (!(modeBits & (S_IRGRP | S_IROTH))) return std::nullopt;
  char mode[8];
  // The mask drops the file-type bits, so 0100644 prints as "0644" and four digits always fit.
  std::snprintf(mode, sizeof mode, "%04o", modeBits & 07777);
  return Say(russian,
             {"В {path} записан пароль, но файл могут читать другие пользователи (права {mode}); "
              "он не используется. Сделайте файл доступным только владельцу: chmod 600 '{path}'",
              "{path} holds a password but other users can read it (mode {mode}); refusing to use it. "
              "Make it private: chmod 600 '{path}'"},
             {{"path", path}, {"mode", mode}});
}

}  // namespace platform::posix
