// modemswitch on Linux: FLTK windows, a termios serial port, INI files in
// the files folder (next to the executable, or the user's configuration
// folder in the packaged build), and the lamp state file held there for the
// whole life of the process.
//
// Only one program runs on one files folder: when another one (a second
// modemswitch, or the service modemswitchd) holds the state file, this one
// says so in a message box and on standard error, writes nothing and ends
// with exit code 4.

#include <cstdio>
#include <string>

#include "core/cp1251.h"
#include "modemswitch/program.h"
#include "platform/embedded_resources.h"
#include "platform/fltk/fltk_loop.h"
#include "platform/fltk/fltk_ui.h"
#include "platform/posix/files_folder.h"
#include "platform/posix/folder_claim.h"
#include "platform/posix/lamp_state_file.h"
#include "platform/posix/posix_profiles.h"
#include "platform/posix/posix_serial.h"

int main(int argc, char** argv) {
  platform::RegisterResources(kEmbeddedResources, kEmbeddedResourceCount);
  platform::fltk::FltkLoop loop;
  platform::fltk::FltkUi ui;
  const platform::posix::PosixProfiles::Folders folders = platform::posix::LinuxFolders();
  // A files folder that cannot be made is reported; the program still runs
  // (settings are then not kept, requests not seen) as with a read-only one.
  const auto folder = platform::posix::PrepareFilesFolder(platform::posix::BuiltFilesLayout(), folders.files);
  if (!folder.ok()) std::fprintf(stderr, "modemswitch: %s\n", folder.ToString().c_str());
  platform::posix::PosixSerialPorts serial(folders.files);
  platform::posix::PosixProfiles profiles(folders);
  // Held until the process ends, the exit included: a reader sees "not
  // running" only once the process is gone.
  platform::posix::PosixLampStatePublisher lampState;
  const bool infoOnly = argc > 1 && std::string(argv[1]) == "/ih";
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
  return modemswitch::RunModemSwitch(argc, argv);
}
