// reboottimer on Linux: an FLTK window; the restart is asked of the login
// manager over the system D-Bus (DBUS_SYSTEM_BUS_ADDRESS is honoured).

#include "platform/embedded_resources.h"
#include "platform/fltk/fltk_loop.h"
#include "platform/fltk/fltk_ui.h"
#include "platform/posix/logind_restart.h"
#include "reboottimer/program.h"

int main(int argc, char** argv) {
  platform::RegisterResources(kEmbeddedResources, kEmbeddedResourceCount);
  platform::fltk::FltkLoop loop;
  platform::fltk::FltkUi ui;
  platform::posix::LogindRestart restart;
  platform::Install({.loop = &loop, .ui = &ui, .serial = nullptr, .profiles = nullptr, .restart = &restart});
  return reboottimer::RunRebootTimer(argc, argv);
}
