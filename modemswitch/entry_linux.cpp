// modemswitch on Linux: FLTK windows, a termios serial port, INI files in
// the files folder (next to the executable, or the user's configuration
// folder in the packaged build), and the lamp state file held there for the
// whole life of the process.
//
// Only one program runs on one files folder: when another one (a second
// modemswitch, or the service modemswitchd) holds the state file, this one
// says so in a message box and on standard error, writes nothing and ends
// with exit code 4.
//
// SIGTERM, SIGINT and SIGHUP (a session that ends, a "kill") are a planned
// stop, as closing the window is: the loop ends and the program tears down
// as after a close, so an off-hook line gets "ATH" before the port closes.
//
// "--folder DIR" (or "--folder=DIR"), as the service and the tools take it,
// names another files folder, which must exist: a second relay on a folder
// of its own. A folder that cannot be used is said in a message box and on
// standard error, and the program ends with exit code 3. The option is taken
// out before the rest of the command line is looked at ("/ih" first).

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/cp1251.h"
#include "modemswitch/program.h"
#include "platform/embedded_resources.h"
#include "platform/fltk/fltk_loop.h"
#include "platform/fltk/fltk_ui.h"
#include "platform/headless/signal_receiver.h"
#include "platform/posix/files_folder.h"
#include "platform/posix/folder_claim.h"
#include "platform/posix/lamp_state_file.h"
#include "platform/posix/posix_profiles.h"
#include "platform/posix/posix_serial.h"

namespace {

// The command line without "--folder DIR"; folder gets DIR ("" without it).
std::vector<const char*> WithoutFolderOption(int argc, char** argv, std::string& folder, bool& given) {
  std::vector<const char*> rest;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    if (i > 0 && a == "--folder" && i + 1 < argc) {
      folder = argv[++i];
      given = true;
    } else if (i > 0 && a.rfind("--folder=", 0) == 0) {
      folder = a.substr(9);
      given = true;
    } else {
      rest.push_back(argv[i]);
    }
  }
  rest.push_back(nullptr);
  return rest;
}

// Why a folder named by --folder cannot be used; "" when it can.
std::string FolderTrouble(const std::string& folder) {
  if (folder.empty()) return "the folder name is empty";
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return std::strerror(ENOTDIR);
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything can start a thread, which would keep the signals.
  platform::headless::SignalReceiver signals;
  const platform::Status signalsOpen = signals.Open({SIGTERM, SIGINT, SIGHUP});
  platform::RegisterResources(kEmbeddedResources, kEmbeddedResourceCount);
  platform::fltk::FltkLoop loop;
  // Without the descriptor the signals keep their default action: the end at once.
  const platform::fltk::ReadableWatch stopWatch(signalsOpen.ok() ? signals.Fd() : -1, [&] {
    while (signals.Next() != 0) loop.Quit();
  });
  platform::fltk::FltkUi ui;
  platform::posix::PosixProfiles::Folders folders = platform::posix::LinuxFolders();
  std::string folderOption;
  bool folderGiven = false;
  const std::vector<const char*> args = WithoutFolderOption(argc, argv, folderOption, folderGiven);
  argc = static_cast<int>(args.size()) - 1;
  if (folderGiven) {
    const std::string trouble = FolderTrouble(folderOption);
    if (!trouble.empty()) {
      std::fprintf(stderr, "modemswitch: the folder %s cannot be used: %s.\n", folderOption.c_str(), trouble.c_str());
      ui.Initialise();
      ui.ShowMessage(core::Text("Папку «" + folderOption + "» нельзя использовать: её нет, или это не папка."),
                     "modemswitch");
      return 3;
    }
    std::string absolute = folderOption;
    if (absolute[0] != '/') {
      std::vector<char> cwd(4096);
      if (::getcwd(cwd.data(), cwd.size()) != nullptr) absolute = std::string(cwd.data()) + "/" + absolute;
    }
    folders.files = platform::posix::WithSlash(absolute);
  } else {
    // A files folder that cannot be made is reported; the program still runs
    // (settings are then not kept, requests not seen) as with a read-only one.
    const auto folder = platform::posix::PrepareFilesFolder(platform::posix::BuiltFilesLayout(), folders.files);
    if (!folder.ok()) std::fprintf(stderr, "modemswitch: %s\n", folder.ToString().c_str());
  }
  platform::posix::PosixSerialPorts serial(folders.files);
  platform::posix::PosixProfiles profiles(folders);
  // Held until the process ends, the exit included: a reader sees "not
  // running" only once the process is gone.
  platform::posix::PosixLampStatePublisher lampState;
  const bool infoOnly = argc > 1 && std::string(args[1]) == "/ih";
  if (!infoOnly) {
    const platform::posix::FolderClaim claim = platform::posix::ClaimFilesFolder(lampState, folders.files);
    if (claim.outcome == platform::posix::FolderClaim::Outcome::HeldByAnother) {
      const platform::Text text = platform::posix::FolderHeldText(platform::posix::Claimant::Window, claim.holder);
      std::fprintf(stderr, "modemswitch: %s\n", platform::Say(false, text, {{"folder", folders.files}}).c_str());
      ui.Initialise();
      ui.ShowMessage(core::Text(platform::Say(true, text, {{"folder", folders.files}})), "modemswitch");
      return 4;
    }
    // A file that cannot be held is reported by the first publication,
    // once, and the program runs without.
  }
  platform::Install({.loop = &loop,
                     .ui = &ui,
                     .serial = &serial,
                     .profiles = &profiles,
                     .restart = nullptr,
                     .lampState = &lampState});
  return modemswitch::RunModemSwitch(argc, args.data());
}
