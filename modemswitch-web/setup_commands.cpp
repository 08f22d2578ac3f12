/*
 * Carries out the two one-shot commands: one reads a password, the other draws a token, and both
 * store only the hash through Store and return an exit code. Prompts, errors and notices go to
 * standard error, so standard output carries nothing but the new token and can be piped. An empty
 * or mismatched password, or a hash that cannot be made, leaves through Fail before anything is
 * written.
 */
#include "modemswitch-web/setup_commands.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>

#include "modemswitch-web/command_line.h"
#include "modemswitch-web/secrets.h"
#include "modemswitch-web/sessions.h"
#include "modemswitch-web/web_settings.h"
#include "platform/common/messages.h"
#include "platform/status_words.h"

namespace web {

namespace {

using platform::Say;

int Fail(int code, const std::string& text) {
  std::fputs(("modemswitch-web: " + text + "\n").c_str(), stderr);
  return code;
}

// One line from standard input, without its line end; echo off on a
// terminal. Nothing at the end of the input.
std::optional<std::string> ReadLine(bool terminal, const std::string& prompt) {
  termios saved{};
  if (terminal) {
    std::fputs(prompt.c_str(), stderr);
    std::fflush(stderr);
    ::tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    // Only the echo is switched off; the terminal still gives whole lines, so backspace works
    // while typing.
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  std::string line;
  bool got = false;
  for (int c; (c = std::getc(stdin)) != EOF;) {
    // An empty line counts as input and comes back as empty text; the end of the input before any
    // character gives nothing.
    got = true;
    if (c == '\n') break;
    line += static_cast<char>(c);
  }
  if (terminal) {
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    // The Enter that ended the line was not echoed, so the line break is written here.
    std::fputs("\n", stderr);
  }
  if (!got) return std::nullopt;
  // Input with Windows line ends leaves a '\r' before the '\n'; kept, it would become part of the
  // password.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// Stores one setting and turns a failure into a message and an exit code. The file name is joined
// to folder as it is, so folder must end with its separator.
int Store(const std::string& folder, const char* key, const std::string& value, bool russian) {
  platform::Status stored = StoreSetting(folder, key, value);
  if (!stored.ok())
    return Fail(kExitBadConfiguration, Say(russian, {"{path} не записан: {cause}", "{path} is not written: {cause}"},
                                           {{"path", folder + kSettingsFileName},
                                            {"cause", stored.context() + ": " + platform::CauseWords(stored, russian)}}));
  return kExitOk;
}

}  // namespace

int SetPassword(const std::string& folder, bool russian) {
  const bool terminal = ::isatty(STDIN_FILENO) == 1;
  auto first = ReadLine(terminal, Say(russian, {"Новый пароль: ", "New password: "}));
  if (!first || first->empty()) return Fail(kExitBadArguments, Say(russian, {"пароль пуст: ничего не изменено", "the password is empty: nothing changed"}));
  // A slip of the finger stays unseen without echo, so a terminal is asked twice; piped input has
  // just its one line.
  if (terminal) {
    auto second = ReadLine(terminal, Say(russian, {"Ещё раз: ", "Again: "}));
    if (!second || *second != *first)
      return Fail(kExitBadArguments, Say(russian, {"пароли не совпадают: ничего не изменено", "the passwords differ: nothing changed"}));
  }
  auto hash = HashPassword(*first);
  if (!hash) return Fail(kExitInternal, Say(russian, {"хеш пароля не получен (libxcrypt)", "no password hash could be made (libxcrypt)"}));
  // The hash is stored before the session file goes: if the write fails, the old password and its
  // sessions both stay.
  if (int code = Store(folder, "password_hash", *hash, russian); code != kExitOk) return code;
  // Sessions of the old password end (a running modemswitch-web ends its
  // own when it sees the new hash).
  ::unlink((folder + kSessionsFileName).c_str());
  std::fputs(Say(russian, {"Пароль записан в {path} (только его хеш). Все сеансы завершены.\n",
                           "The password is stored in {path} (its hash only). Every session has ended.\n"},
                 {{"path", folder + kSettingsFileName}})
                 .c_str(),
             stderr);
  return kExitOk;
}

int NewToken(const std::string& folder, bool russian) {
  auto token = RandomHex(32);
  if (!token) return Fail(kExitInternal, Say(russian, {"нет случайных чисел", "no random numbers"}));
  // Stored before it is printed, so a token that is shown is one whose hash was written.
  if (int code = Store(folder, "token_hash", TokenHash(*token), russian); code != kExitOk) return code;
  std::fputs((*token + "\n").c_str(), stdout);
  std::fputs(Say(russian, {"Это новый ключ API (Authorization: Bearer ...); он показан только сейчас, прежний больше не действует.\n",
                           "This is the new API token (Authorization: Bearer ...); it is shown only now, and the old one no longer works.\n"})
                 .c_str(),
             stderr);
  return kExitOk;
}

}  // namespace web
