#pragma once
// modemswitch-mqtt's service on Linux, on the platform's loop for programs
// without a window (platform/headless/headless_loop.h): the stop signals
// through a SignalReceiver, the files folder through a FolderChangeWatch,
// the broker's socket and the wake-up of the thread that opens connections
// as watched descriptors, and one alarm set to the logic's next due time.
// The logic is BridgeCore's; this file only turns the loop's events into its
// calls.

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
