// modemswitch on Linux: FLTK windows, a termios serial port, INI files in
// the files folder (next to the executable, or the user's configuration
// folder in the packaged build).

#include "modemswitch/program.h"
#include "platform/common/portable_profiles.h"
#include "platform/embedded_resources.h"
#include "platform/fltk/fltk_loop.h"
#include "platform/fltk/fltk_ui.h"
#include "platform/posix/files_folder.h"
#include "platform/posix/posix_profiles.h"
#include "platform/posix/posix_serial.h"

int main(int argc, char** argv) {
  platform::RegisterResources(kEmbeddedResources, kEmbeddedResourceCount);
  platform::fltk::FltkLoop loop;
  platform::fltk::FltkUi ui;
  const platform::PortableProfiles::Folders folders = platform::posix::LinuxFolders();
  platform::posix::PrepareFilesFolder(platform::posix::BuiltFilesLayout(), folders.files);
  platform::posix::PosixSerialPorts serial(folders.files);
  platform::PortableProfiles profiles(folders);
  platform::Install({.loop = &loop, .ui = &ui, .serial = &serial, .profiles = &profiles, .restart = nullptr});
  return modemswitch::RunModemSwitch(argc, argv);
}
