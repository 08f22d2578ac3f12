// modemswitch on Linux: FLTK windows, a termios serial port, INI files next
// to the executable.

#include "modemswitch/program.h"
#include "platform/common/portable_profiles.h"
#include "platform/embedded_resources.h"
#include "platform/fltk/fltk_loop.h"
#include "platform/fltk/fltk_ui.h"
#include "platform/posix/posix_profiles.h"
#include "platform/posix/posix_serial.h"

int main(int argc, char** argv) {
  platform::RegisterResources(kEmbeddedResources, kEmbeddedResourceCount);
  platform::fltk::FltkLoop loop;
  platform::fltk::FltkUi ui;
  platform::posix::PosixSerialPorts serial(platform::posix::ProgramFolder());
  platform::PortableProfiles profiles(platform::posix::LinuxFolders());
  platform::Install({.loop = &loop, .ui = &ui, .serial = &serial, .profiles = &profiles, .restart = nullptr});
  return modemswitch::RunModemSwitch(argc, argv);
}
