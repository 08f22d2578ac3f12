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
  const platform::Status held = lampState.Open(folders.files);
  if (platform::posix::HeldByAnother(held) && !infoOnly) {
    const std::string holder = platform::posix::HolderOf(folders.files);
    const bool service = holder == "modemswitchd";
    std::fprintf(stderr, "modemswitch: the files folder %s is held by %s; only one program runs on one folder. "
                 "Nothing was written.\n", folders.files.c_str(),
                 service ? "modemswitchd (the service without a window)"
                         : holder == "modemswitch" ? "another modemswitch" : "another program");
    const std::string text =
        service ? "Папку «" + folders.files +
                      "» уже занимает служба modemswitchd (без окна). В одной папке может работать только "
                      "одна программа.\n\nЧтобы открыть окно, остановите службу:\nsystemctl --user stop "
                      "modemswitchd"
                : "Модем-выключатель уже запущен с папкой «" + folders.files +
                      "». В одной папке может работать только одна программа.";
    ui.Initialise();
    ui.ShowMessage(core::Text(text), "modemswitch");
    return 4;
  }
  // Written at once, so that a program started a moment later learns who
  // holds the folder; a file that cannot be held is reported by the first
  // publication, once, and the program runs without.
  if (held.ok() && !infoOnly) lampState.Publish(false, lampState.LocalTimeNow(), "").IgnoreError();
  platform::Install({.loop = &loop,
                     .ui = &ui,
                     .serial = &serial,
                     .profiles = &profiles,
                     .restart = nullptr,
                     .lampState = &lampState});
  return modemswitch::RunModemSwitch(argc, argv);
}
