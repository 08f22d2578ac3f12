// modemswitch-mqtt: the entry. Finds modemswitch's files folder and the
// request tool, reads the settings and runs the bridge.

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
#include "platform/posix/files_folder.h"
#include "platform/posix/posix_profiles.h"

#ifndef MODEMSWITCH_MQTT_VERSION
#define MODEMSWITCH_MQTT_VERSION "1.0"
#endif

namespace {

using namespace mqtt_bridge;

int Fail(int code, const std::string& text) {
  std::fputs(("modemswitch-mqtt: " + text + "\n").c_str(), stderr);
  return code;
}

std::string Canonical(const std::string& folder) {
  char* real = ::realpath(folder.c_str(), nullptr);
  if (!real) return {};
  std::string out = real;
  std::free(real);
  return out;
}

int Main(const std::vector<std::string>& args) {
  ParsedCommandLine parsed = ParseCommandLine(args);
  if (!parsed.ok) return Fail(kExitBadArguments, parsed.error + " (see --help)");
  const CommandLine& line = parsed.line;
  if (line.action == CommandLine::Action::Help) {
    std::fputs(HelpText().c_str(), stdout);
    return kExitOk;
  }
  if (line.action == CommandLine::Action::Version) {
    std::printf("modemswitch-mqtt %s\n", MODEMSWITCH_MQTT_VERSION);
    return kExitOk;
  }

  std::string folder = line.folder ? *line.folder : platform::posix::FilesFolder();
  if (folder.empty()) return Fail(kExitBadConfiguration, "no home folder: cannot find modemswitch's files folder");
  std::string canonical = Canonical(folder);
  struct stat st {};
  if (canonical.empty() || ::stat(canonical.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    std::string hint = line.folder ? "" : " (has modemswitch run as this user yet?)";
    return Fail(kExitBadConfiguration, "the folder " + folder + " does not exist or is no folder" + hint);
  }
  folder = platform::posix::WithSlash(canonical);

  LoadedSettings loaded = LoadSettings(folder);
  if (!loaded.ok) return Fail(kExitBadConfiguration, loaded.error);
  ApplyOverrides(line, loaded.settings);

  BridgeSetup setup;
  setup.settings = loaded.settings;
  setup.folder = folder;
  setup.uniqueId = UniqueId(canonical);
  setup.requestTool = platform::posix::ProgramFolder() + "modemswitch-request";
  setup.version = MODEMSWITCH_MQTT_VERSION;
  if (line.action == CommandLine::Action::Run && ::access(setup.requestTool.c_str(), X_OK) != 0)
    return Fail(kExitBadConfiguration, "the request tool " + setup.requestTool + " is missing or not executable");

  Bridge bridge(std::move(setup));
  return bridge.Run(line.action == CommandLine::Action::Check);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  try {
    return Main(args);
  } catch (const std::exception& e) {
    return Fail(kExitInternal, std::string("unexpected error: ") + e.what());
  }
}
