#pragma once
// modemswitch-mqtt's service on Linux: one thread, one poll loop over a
// signalfd, an inotify watch on modemswitch's files folder, the broker's
// socket and the wake-up of the thread that opens connections. The logic
// is BridgeCore's; this file only turns the system's events into its calls
// and its calls into the system's (the request tool run with posix_spawn,
// the state file read through the platform's reader).

#include <string>

#include "modemswitch-mqtt/bridge_core.h"

namespace mqtt_bridge {

struct BridgeSetup {
  CoreSetup core;
  std::string requestTool;  // the path of modemswitch-request
  std::string clientId;
};

// Runs the bridge until SIGTERM or SIGINT, or until the logic ends it
// (--check, --remove, refused credentials); returns the exit code.
// threadLeft is set when a thread still opens a connection: the process
// must then end with _exit, without its static destructors.
int RunBridge(BridgeSetup setup, bool& threadLeft);

}  // namespace mqtt_bridge
