#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {
Services gServices;

template <class T>
T& Require(T* service, const char* what) {
  if (!service) {
    std::fprintf(stderr, "no %s service installed\n", what);
    std::abort();
  }
  return *service;
}
}  // namespace

void Install(const Services& services) { gServices = services; }
const Services& Installed() { return gServices; }

EventLoop& Loop() { return Require(gServices.loop, "event loop"); }
Ui& Gui() { return Require(gServices.ui, "user interface"); }
SerialPorts& Serial() { return Require(gServices.serial, "serial port"); }
Profiles& Files() { return Require(gServices.profiles, "profile file"); }
Restart& System() { return Require(gServices.restart, "restart"); }

}  // namespace platform
