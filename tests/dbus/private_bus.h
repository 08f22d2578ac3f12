#pragma once
// What the D-Bus tests need of the private bus that with-private-bus.sh
// starts: the check that it really is that bus, and a probe that asks the bus
// and the logind mock on it what happened.

#include <systemd/sd-bus.h>

#include <string>
#include <vector>

namespace dbustest {

// Why the bus in DBUS_SYSTEM_BUS_ADDRESS may not be used, or "" when it is
// the harness's private bus: the address must be exactly
// "unix:path=<MODEMSWITCH_PRIVATE_BUS>", a socket that exists and is not the
// machine's system bus socket.
std::string PrivateBusProblem(const char* address, const char* marker);

// A connection of its own to the private bus.
class BusProbe {
 public:
  BusProbe();
  ~BusProbe();
  BusProbe(const BusProbe&) = delete;
  BusProbe& operator=(const BusProbe&) = delete;

  bool Connected() const { return bus_ != nullptr; }
  bool LogindOwned();
  // Connections on the bus (unique names), this probe's own included.
  int ConnectionCount();
  // Waits (up to 5 s) until the bus has this many connections; the count
  // last seen.
  int AwaitConnectionCount(int expected);
  // The calls the logind mock received since the last ClearCalls, each as
  // "Method(arg, ...)" with booleans as true/false, strings quoted, numbers
  // in decimal.
  std::vector<std::string> MockCalls();
  void ClearMockCalls();

 private:
  sd_bus* bus_ = nullptr;
};

}  // namespace dbustest
