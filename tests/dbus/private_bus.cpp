/*
 * Guards the D-Bus tests against running on the machine's own bus and lets them observe the
 * private one. PrivateBusProblem compares the address with the marker and then the socket files
 * themselves; it has to pass before a BusProbe is built, because the probe opens whatever the
 * system bus address names. The probe keeps one sd-bus connection, through which it asks the bus
 * daemon for names and the logind mock for its recorded calls. Without a connection its queries
 * return false, -1 or a placeholder text instead of failing.
 */
#include "tests/dbus/private_bus.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace dbustest {

namespace {

constexpr const char* kMockPath = "/org/freedesktop/login1";
constexpr const char* kMockInterface = "org.freedesktop.DBus.Mock";

// The places a system bus socket lives on Linux.
constexpr const char* kSystemSockets[] = {"/run/dbus/system_bus_socket", "/var/run/dbus/system_bus_socket"};

// Device and inode together identify a file, so a symlink or a second path to the system socket is
// recognised too. A path that cannot be examined counts as different.
bool SameFile(const struct stat& a, const char* path) {
  struct stat b {};
  return stat(path, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// One argument of a mock call, read from its variant.
std::string ReadArgument(sd_bus_message* m) {
  char type = 0;
  const char* contents = nullptr;
  // Every early exit yields "?", so an unreadable argument shows up in the comparison instead of
  // disappearing.
  if (sd_bus_message_peek_type(m, &type, &contents) < 0 || type != 'v') return "?";
  if (sd_bus_message_enter_container(m, 'v', contents) < 0) return "?";
  std::string text = "?";
  switch (contents[0]) {
    case 'b': {
      int b = 0;
      if (sd_bus_message_read_basic(m, 'b', &b) >= 0) text = b ? "true" : "false";
      break;
    }
    case 's': {
      const char* s = nullptr;
      if (sd_bus_message_read_basic(m, 's', &s) >= 0) text = std::string("\"") + s + "\"";
      break;
    }
    case 'u': {
      std::uint32_t u = 0;
      if (sd_bus_message_read_basic(m, 'u', &u) >= 0) text = std::to_string(u);
      break;
    }
    case 't': {
      std::uint64_t t = 0;
      if (sd_bus_message_read_basic(m, 't', &t) >= 0) text = std::to_string(t);
      break;
    }
    default:
      // The value has to be consumed even when its type is not printed, because leaving a
      // container with unread contents fails and would spoil the arguments after it.
      sd_bus_message_skip(m, contents);
  }
  sd_bus_message_exit_container(m);
  return text;
}

}  // namespace

std::string PrivateBusProblem(const char* address, const char* marker) {
  if (!address || !*address) return "DBUS_SYSTEM_BUS_ADDRESS is not set";
  if (!marker || !*marker) return "MODEMSWITCH_PRIVATE_BUS is not set";
  // The whole string must match, so an address list or an added ",guid=..." is refused even if it
  // contains the right path.
  if (std::string(address) != std::string("unix:path=") + marker)
    return std::string("DBUS_SYSTEM_BUS_ADDRESS (") + address + ") is not the private bus " + marker;
  struct stat st {};
  if (stat(marker, &st) != 0 || !S_ISSOCK(st.st_mode)) return std::string("no bus socket at ") + marker;
  for (const char* system : kSystemSockets) {
    if (std::string(marker) == system || SameFile(st, system))
      return std::string(marker) + " is the machine's system bus";
  }
  return "";
}

BusProbe::BusProbe() {
  // main() has checked that the system bus address is the private bus.
  if (sd_bus_open_system(&bus_) < 0) bus_ = nullptr;
}

BusProbe::~BusProbe() {
  if (bus_) sd_bus_flush_close_unref(bus_);
}

bool BusProbe::LogindOwned() {
  if (!bus_) return false;
  sd_bus_message* reply = nullptr;
  // Stays 0 when the call fails, so an unanswered query reads as "not owned".
  int owned = 0;
  if (sd_bus_call_method(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "NameHasOwner", nullptr, &reply, "s", "org.freedesktop.login1") >= 0)
    sd_bus_message_read(reply, "b", &owned);
  sd_bus_message_unref(reply);
  return owned != 0;
}

int BusProbe::ConnectionCount() {
  if (!bus_) return -1;
  sd_bus_message* reply = nullptr;
  int count = -1;
  if (sd_bus_call_method(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames",
                         nullptr, &reply, "") >= 0) {
    char** names = nullptr;
    if (sd_bus_message_read_strv(reply, &names) >= 0 && names) {
      count = 0;
      for (char** n = names; *n; ++n) {
        // Unique names begin with a colon, as in ":1.5"; well-known names are left out, since one
        // connection may own several of them.
        if ((*n)[0] == ':') ++count;
        // sd_bus_message_read_strv hands over both the strings and the array, so each is freed
        // separately.
        free(*n);
      }
      free(names);
    }
  }
  sd_bus_message_unref(reply);
  return count;
}

int BusProbe::AwaitConnectionCount(int expected) {
  int count = ConnectionCount();
  // A closed connection leaves the bus's list with some delay, hence the polling. On timeout the
  // last count is returned for the caller's assertion to report.
  for (int i = 0; i < 100 && count != expected; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    count = ConnectionCount();
  }
  return count;
}

std::vector<std::string> BusProbe::MockCalls() {
  std::vector<std::string> calls;
  if (!bus_) return {"<no probe connection>"};
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  if (sd_bus_call_method(bus_, "org.freedesktop.login1", kMockPath, kMockInterface, "GetCalls", &error, &reply, "") <
      0) {
    // The failure becomes an entry of its own, so that it cannot be mistaken for an empty call
    // log.
    calls.push_back(std::string("<GetCalls failed: ") + (error.message ? error.message : "?") + ">");
  } else if (sd_bus_message_enter_container(reply, 'a', "(tsav)") >= 0) {
    // The reply is an array of (time, method, arguments) records. Entering returns 0 at the end of
    // the array and a negative value on error, and both end the loop.
    while (sd_bus_message_enter_container(reply, 'r', "tsav") > 0) {
      std::uint64_t when = 0;
      const char* method = nullptr;
      std::string call = "?";
      if (sd_bus_message_read(reply, "ts", &when, &method) >= 0 &&
          sd_bus_message_enter_container(reply, 'a', "v") >= 0) {
        call = std::string(method) + "(";
        // at_end with false looks only at the current container, here the argument array; a
        // negative error result also stops the loop.
        for (bool first = true; sd_bus_message_at_end(reply, false) == 0; first = false) {
          if (!first) call += ", ";
          call += ReadArgument(reply);
        }
        call += ")";
        sd_bus_message_exit_container(reply);
      }
      sd_bus_message_exit_container(reply);
      calls.push_back(call);
    }
    sd_bus_message_exit_container(reply);
  }
  sd_bus_message_unref(reply);
  sd_bus_error_free(&error);
  return calls;
}

void BusProbe::ClearMockCalls() {
  if (bus_)
    sd_bus_call_method(bus_, "org.freedesktop.login1", kMockPath, kMockInterface, "ClearCalls", nullptr, nullptr, "");
}

}  // namespace dbustest
