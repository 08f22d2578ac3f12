// modemswitch on Linux: FLTK windows, a termios serial port, INI files in
// the files folder (next to the executable, or the user's configuration
// folder in the packaged build), and the lamp state file held there for the
// whole life of the process.

#include "modemswitch/program.h"
#include "platform/common/portable_profiles.h"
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
  const platform::PortableProfiles::Folders folders = platform::posix::LinuxFolders();
  platform::posix::PrepareFilesFolder(platform::posix::BuiltFilesLayout(), folders.program);
  platform::posix::PosixSerialPorts serial(folders.program);
  platform::PortableProfiles profiles(folders);
  // Held until the process ends, the exit included: a reader sees "not
  // running" only once the process is gone. A file that cannot be held is
  // reported by the first publication, once, and the program runs without.
  platform::posix::PosixLampStatePublisher lampState;
  lampState.Open(folders.program).IgnoreError();
  platform::Install({.loop = &loop,
                     .ui = &ui,
                     .serial = &serial,
                     .profiles = &profiles,
                     .restart = nullptr,
                     .lampState = &lampState});
  return modemswitch::RunModemSwitch(argc, argv);
}
