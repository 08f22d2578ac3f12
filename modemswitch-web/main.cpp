// modemswitch-web: the entry. Finds modemswitch's files folder, reads
// web.ini, refuses an unsafe setting, and serves the page until a signal
// (or runs --set-password or --new-token).

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "modemswitch-web/command_line.h"
#include "modemswitch-web/setup_commands.h"
#include "modemswitch-web/switching.h"
#include "modemswitch-web/web_loop.h"
#include "modemswitch-web/web_server.h"
#include "modemswitch-web/web_settings.h"
#include "platform/common/messages.h"
#include "platform/posix/file_replacement.h"
#include "platform/posix/files_folder.h"
#include "platform/status_words.h"

#ifndef MODEMSWITCH_WEB_VERSION
// Stands in when the build defines no version; it has to be a string, since --version prints it
// with %s.
#define MODEMSWITCH_WEB_VERSION "1.0"
#endif

namespace {

using namespace web;
using platform::Say;

// Hands the code back unchanged, so a caller can report and leave in one return statement.
int Fail(int code, const std::string& text) {
  std::fputs(("modemswitch-web: " + text + "\n").c_str(), stderr);
  return code;
}

// A certificate or key file as the TLS library takes it.
bool ReadPem(const std::string& path, std::string& out, std::string& error, bool russian) {
  const platform::files::LoadedFile file = platform::files::LoadFile(path, true);
  // Anything but a regular file is refused, and out is left untouched then.
  if (file.kind != platform::files::LoadedFile::Kind::Regular) {
    error = Say(russian, {"файл {path} нельзя прочитать: {cause}", "cannot read {path}: {cause}"},
                {{"path", path}, {"cause", platform::CauseWords(file.error, russian)}});
    return false;
  }
  out = file.content;
  return true;
}

int Main(const std::vector<std::string>& args) {
  // The language is settled before parsing, because even a bad option is reported in it.
  const bool russian = platform::RussianLocale();
  ParsedCommandLine parsed = ParseCommandLine(args, russian);
  if (!parsed.ok) return Fail(kExitBadArguments, parsed.error + Say(russian, {" (см. --help)", " (see --help)"}));
  const CommandLine& line = parsed.line;
  // Help and version are answered before a folder is looked for, so they work on a computer that
  // has none.
  if (line.action == CommandLine::Action::Help) {
    std::fputs(HelpText(russian).c_str(), stdout);
    return kExitOk;
  }
  if (line.action == CommandLine::Action::Version) {
    std::printf("modemswitch-web %s\n", MODEMSWITCH_WEB_VERSION);
    return kExitOk;
  }

  const platform::posix::ToolFolder chosen = platform::posix::ChooseToolFolder(line.folder, russian);
  if (!chosen.error.empty()) return Fail(kExitBadConfiguration, chosen.error);
  const std::string& folder = chosen.folder;

  // Both commands run before LoadSettings and the password check below. With another address in
  // web.ini and no password yet, serving is refused, but --set-password can still be reached.
  if (line.action == CommandLine::Action::SetPassword) return SetPassword(folder, russian);
  if (line.action == CommandLine::Action::NewToken) return NewToken(folder, russian);

  LoadedSettings loaded = LoadSettings(folder, russian);
  if (!loaded.ok) return Fail(kExitBadConfiguration, loaded.error);
  ServerSetup setup;
  setup.folder = folder;
  setup.settings = loaded.settings;
  setup.russianLog = russian;
  // The command line wins over web.ini. The address is replaced before the check below, so the
  // check judges the one that will really be used. The dereference relies on the --listen handler
  // having accepted the same text.
  if (line.listen) setup.settings.listen = *ParseListen(*line.listen);
  const ListenAddress& listen = setup.settings.listen;
  if (!listen.loopback && setup.settings.passwordHash.empty())
    return Fail(kExitBadConfiguration,
                Say(russian, {"без пароля страница открыта только на этом компьютере (127.0.0.1), а не на {listen}. "
                              "Задайте пароль: modemswitch-web --set-password",
                              "without a password the page is served on this computer only (127.0.0.1), not on "
                              "{listen}. Set one first: modemswitch-web --set-password"},
                    {{"listen", listen.text}}));
  if (setup.settings.Tls()) {
    std::string error;
    // The key is not read when the certificate fails, so error describes the first file that
    // failed. This ends with kExitCannotListen, not with the code for a bad web.ini.
    if (!ReadPem(setup.settings.certFile, setup.certPem, error, russian) ||
        !ReadPem(setup.settings.keyFile, setup.keyPem, error, russian))
      return Fail(kExitCannotListen, error);
  }

  // The loop and the switcher are declared before the server that is given both. Locals are
  // destroyed in reverse order, so they outlive it; keep this order.
  WebLoop loop;
  if (platform::Status signals = loop.CatchSignals(); !signals.ok())
    return Fail(kExitInternal, Say(russian, {"сигналы не настроены: {cause}", "the signals cannot be set up: {cause}"},
                                   {{"cause", signals.ToString()}}));
  Switcher switcher(folder, 10);
  if (!switcher.Ready()) return Fail(kExitInternal, "eventfd");
  WebServer server(setup, loop, switcher);
  if (platform::Status started = server.Start(); !started.ok())
    return Fail(kExitCannotListen, Say(russian, {"запросы на {listen} не принимаются: {cause}", "cannot listen on {listen}: {cause}"},
                                       {{"listen", listen.text}, {"cause", started.context() + ": " + platform::CauseWords(started, russian)}}));
  // Said only after Start has succeeded, so this line means that the address was taken. It goes to
  // stderr, like the failures.
  std::fputs(Say(russian, {"modemswitch-web: страница открыта на {scheme}://{listen}/ (папка {folder})\n",
                           "modemswitch-web: serving {scheme}://{listen}/ (folder {folder})\n"},
                 {{"scheme", setup.settings.Tls() ? "https" : "http"}, {"listen", listen.text}, {"folder", folder}})
                 .c_str(),
             stderr);
  std::fflush(stderr);
  // Holds the thread until the loop ends. The server is then stopped while the loop and the
  // switcher still exist.
  loop.Run();
  server.Stop();
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  // Leaves out the program's name. With argc 0 there is no name to skip, and the list is empty.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  try {
    // An exception becomes a message and kExitInternal instead of ending the process through
    // std::terminate.
    return Main(args);
  } catch (const std::exception& e) {
    return Fail(kExitInternal, Say(platform::RussianLocale(), {"непредвиденная ошибка: {what}", "unexpected error: {what}"},
                                   {{"what", e.what()}}));
  }
}
