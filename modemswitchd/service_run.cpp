#include "modemswitchd/service_run.h"

#include <signal.h>

#include "modemswitchd/daemon.h"
#include "modemswitchd/exit_codes.h"
#include "modemswitchd/port_look.h"
#include "platform/headless/headless_loop.h"
#include "platform/headless/headless_ui.h"
#include "platform/headless/signal_receiver.h"
#include "platform/posix/posix_profiles.h"
#include "platform/posix/posix_serial.h"

namespace modemswitchd {

int RunService(const DaemonLog& log, const std::string& folder, ServiceLampState& lampState, bool held) {
  platform::headless::SignalReceiver signals;
  if (const platform::Status s = signals.Open({SIGTERM, SIGINT, SIGHUP}); !s.ok()) {
    log.Line({"Не удалось настроить обработку сигналов ({context}: {cause}).", "The signals cannot be set up ({context}: {cause})."},
             {{"context", s.context()}, {"cause", log.Cause(s)}});
    return kUnexpected;
  }

  platform::posix::PosixProfiles::Folders folders = platform::posix::LinuxFolders();
  folders.files = folder;
  platform::headless::HeadlessLoop loop;
  platform::headless::HeadlessUi ui;
  platform::posix::PosixSerialPorts serial(folders.files);
  platform::posix::PosixProfiles profiles(folders);
  platform::Install({.loop = &loop,
                     .ui = &ui,
                     .serial = &serial,
                     .profiles = &profiles,
                     .restart = nullptr,
                     .lampState = held ? &lampState : nullptr});

  DaemonSetup setup;
  setup.folder = folders.files;
  setup.lookAtPort = [&serial](int number) { return LookAtPort(serial, number); };
  {
    Daemon daemon(ui, log, std::move(setup));
    const int watch = loop.Watch(signals.Fd(), [&] {
      while (const int s = signals.Next()) {
        if (s == SIGHUP)
          daemon.ReadSettingsAgain();
        else
          daemon.Stop(s == SIGINT ? "SIGINT" : "SIGTERM");
      }
    });
    daemon.Start();
    loop.Run();
    loop.Unwatch(watch);
  }  // the scheme goes first: the state file says "off", the port closes
  platform::Install({});
  return kEnded;
}

}  // namespace modemswitchd
