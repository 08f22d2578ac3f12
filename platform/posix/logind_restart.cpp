#include "platform/posix/logind_restart.h"

#include <systemd/sd-bus.h>
#include <time.h>

namespace platform::posix {

namespace {

constexpr const char* kShutdownPrivilege = "SeShutdownPrivilege";
constexpr unsigned kRebootFlag = 2;  // EWX_REBOOT

constexpr const char* kLogindName = "org.freedesktop.login1";
constexpr const char* kLogindPath = "/org/freedesktop/login1";
constexpr const char* kLogindManager = "org.freedesktop.login1.Manager";

std::uint64_t NowUsec() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000u;
}

// A connection to the system bus that has been accepted by the bus (it has
// authenticated and holds a name there), or null when that did not happen
// within the call time-out.
sd_bus* OpenSystemBus() {
  sd_bus* bus = nullptr;
  if (sd_bus_open_system(&bus) < 0) return nullptr;
  const std::uint64_t deadline = NowUsec() + LogindRestart::kCallTimeoutUsec;
  for (;;) {
    const int ready = sd_bus_is_ready(bus);
    if (ready > 0) return bus;
    if (ready < 0) break;
    const int processed = sd_bus_process(bus, nullptr);
    if (processed < 0) break;
    if (processed > 0) continue;
    const std::uint64_t now = NowUsec();
    if (now >= deadline || sd_bus_wait(bus, deadline - now) < 0) break;
  }
  sd_bus_close_unref(bus);
  return nullptr;
}

// Reboot(interactive = false), waiting at most the call time-out for the
// answer, which is not looked at.
void CallReboot(sd_bus* bus) {
  sd_bus_message* call = nullptr;
  if (sd_bus_message_new_method_call(bus, &call, kLogindName, kLogindPath, kLogindManager, "Reboot") >= 0 &&
      sd_bus_message_append(call, "b", 0) >= 0) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    sd_bus_call(bus, call, LogindRestart::kCallTimeoutUsec, &error, &reply);
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
  }
  sd_bus_message_unref(call);
}

}  // namespace

LogindRestart::~LogindRestart() { Close(); }

void LogindRestart::Close() {
  // Every call waited for its answer, so nothing is left to send.
  if (bus_) bus_ = sd_bus_close_unref(bus_);
}

bool LogindRestart::SetPrivilegeState(const std::string& privilege, bool on) {
  if (privilege != kShutdownPrivilege) return false;
  if (!on) {
    Close();
    return true;
  }
  if (bus_ && sd_bus_is_ready(bus_) > 0) return true;
  Close();
  bus_ = OpenSystemBus();
  return bus_ != nullptr;
}

void LogindRestart::RequestRestart(unsigned flags) {
  if ((flags & kRebootFlag) == 0) return;
  if (bus_) {
    CallReboot(bus_);
    return;
  }
  if (sd_bus* own = OpenSystemBus()) {
    CallReboot(own);
    sd_bus_close_unref(own);
  }
}

}  // namespace platform::posix
