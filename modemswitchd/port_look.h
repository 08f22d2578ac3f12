#pragma once
// Where COM n of the service leads on this system, for the log.

#include "modemswitchd/daemon.h"
#include "platform/posix/posix_serial.h"

namespace modemswitchd {

// The device COM n opens; for a link (ports/comN, /dev/serial/by-id/...)
// with the device it leads to, or, when that is gone (an adapter
// unplugged), with what it names.
PortLook LookAtPort(const platform::posix::PosixSerialPorts& serial, int number);

}  // namespace modemswitchd
