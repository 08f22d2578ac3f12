// modemswitch-mqtt: the entry. Finds modemswitch's files folder and the
// request tool, reads the settings and the relay's identity, and runs the
// bridge (or --check, or --remove).

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "modemswitch-mqtt/bridge.h"
#include "modemswitch-mqtt/bridge_config.h"
#include "modemswitch-mqtt/bridge_logic.h"
#include "modemswitch-mqtt/identity.h"
#include "modemswitch-mqtt/mosquitto_client.h"
#include "platform/common/messages.h"
#include "platform/posix/files_folder.h"
#include "platform/version.h"

#ifndef MODEMSWITCH_HOMEPAGE
#define MODEMSWITCH_HOMEPAGE ""
#endif

namespace {

using namespace mqtt_bridge;
using platform::Say;

int Fail(int code, const std::string& text) {
  std::fputs(("modemswitch-mqtt: " + text + "\n").c_str(), stderr);
  return code;
}

// Why the identity cannot be had: a file that holds no valid instance id
// is said in a sentence of its own, any other cause in the system's words.
std::string IdentityCause(const platform::Status& status, bool russian) {
  if (status.fault() != platform::Status::Fault::BadContent) return CauseText(status, russian);
  return Say(russian, {"{path}: в разделе [identity] нет верного идентификатора instance (32 шестнадцатеричные цифры)",
                       "{path}: {text}"},
             {{"path", status.context()}, {"text", status.text()}});
}

std::string Canonical(const std::string& folder) {
  char* real = ::realpath(folder.c_str(), nullptr);
  if (!real) return {};
  std::string out = real;
  std::free(real);
  return out;
}

int Main(const std::vector<std::string>& args, bool& threadLeft) {
  const bool russian = platform::RussianLocale();
  ParsedCommandLine parsed = ParseCommandLine(args, russian);
  if (!parsed.ok)
    return Fail(kExitBadArguments, parsed.error + Say(russian, {" (см. --help)", " (see --help)"}));
  const CommandLine& line = parsed.line;
  if (line.action == CommandLine::Action::Help) {
    std::fputs(HelpText(russian).c_str(), stdout);
    return kExitOk;
  }
  if (line.action == CommandLine::Action::Version) {
    std::printf("modemswitch-mqtt %s\n", platform::kVersion);
    return kExitOk;
  }

  std::string folder = line.folder ? *line.folder : platform::posix::FilesFolder();
  if (folder.empty())
    return Fail(kExitBadConfiguration, Say(russian, {"нет домашней папки: рабочую папку modemswitch найти нельзя",
                                                     "no home folder: cannot find modemswitch's files folder"}));
  const std::string canonical = Canonical(folder);
  struct stat st {};
  if (canonical.empty() || ::stat(canonical.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    const std::string hint = line.folder ? "" : Say(russian, {" (запускался ли уже modemswitch от имени этого пользователя?)",
                                                              " (has modemswitch run as this user yet?)"});
    return Fail(kExitBadConfiguration, Say(russian, {"папка {folder} не существует или это не папка{hint}",
                                                     "the folder {folder} does not exist or is no folder{hint}"},
                                           {{"folder", folder}, {"hint", hint}}));
  }
  folder = platform::posix::WithSlash(canonical);

  LoadedSettings loaded = LoadSettings(folder, russian);
  if (!loaded.ok) return Fail(kExitBadConfiguration, loaded.error);
  ApplyOverrides(line, loaded.settings);

  BridgeSetup setup;
  CoreSetup& core = setup.core;
  core.mode = line.action == CommandLine::Action::Check    ? CoreSetup::Mode::Check
              : line.action == CommandLine::Action::Remove ? CoreSetup::Mode::Remove
                                                           : CoreSetup::Mode::Run;
  core.settings = loaded.settings;
  core.folder = folder;
  core.version = platform::kVersion;
  core.supportUrl = MODEMSWITCH_HOMEPAGE;
  core.russian = russian;

  // Only the service makes an identity; --check and --remove use the one
  // there is.
  const bool run = core.mode == CoreSetup::Mode::Run;
  platform::Status identity = LoadIdentity(folder, ReadMachineId(), canonical, run, core.identity);
  if (!identity.ok() && run) {
    return Fail(kExitBadConfiguration,
                Say(russian, {"у выключателя нет постоянного идентификатора: {cause}. Мост не запускается, чтобы в "
                              "Home Assistant не появился второй выключатель",
                              "the switch has no lasting identity: {cause}. The bridge does not start, so that Home "
                              "Assistant does not get a second switch"},
                    {{"cause", IdentityCause(identity, russian)}}));
  }
  core.saveIdentity = [folder](const Identity& id) { return SaveEntity(folder, id); };
  setup.clientId = ClientId(core.identity, canonical, !run);
  setup.requestTool = platform::posix::ProgramFolder() + "modemswitch-request";
  if (run && ::access(setup.requestTool.c_str(), X_OK) != 0)
    return Fail(kExitBadConfiguration, Say(russian, {"программа {tool} не найдена или не может быть запущена",
                                                     "the request tool {tool} is missing or not executable"},
                                           {{"tool", setup.requestTool}}));

  MosquittoClient::InitLibrary();
  return RunBridge(std::move(setup), threadLeft);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  bool threadLeft = false;
  int code = kExitInternal;
  try {
    code = Main(args, threadLeft);
  } catch (const std::exception& e) {
    code = Fail(kExitInternal, Say(platform::RussianLocale(), {"непредвиденная ошибка: {what}", "unexpected error: {what}"},
                                   {{"what", e.what()}}));
  }
  if (threadLeft) {
    // A thread still waits for a name lookup or a TCP connection: the
    // process ends under it without running destructors it might use.
    std::fflush(nullptr);
    ::_exit(code);
  }
  return code;
}
