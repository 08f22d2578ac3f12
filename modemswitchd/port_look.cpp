#include "modemswitchd/port_look.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace modemswitchd {

PortLook LookAtPort(const platform::posix::PosixSerialPorts& serial, int number) {
  PortLook look;
  look.device = serial.DevicePath(number);
  struct stat st {};
  look.exists = ::stat(look.device.c_str(), &st) == 0;
  if (char* real = look.exists ? ::realpath(look.device.c_str(), nullptr) : nullptr) {
    if (look.device != real) look.device += std::string(" -> ") + real;
    std::free(real);
  } else if (!look.exists) {
    std::vector<char> target(4096);
    const ssize_t n = ::readlink(look.device.c_str(), target.data(), target.size() - 1);
    if (n > 0) look.device += " -> " + std::string(target.data(), static_cast<std::size_t>(n));
  }
  return look;
}

}  // namespace modemswitchd
