// Opens a serial device through the Win32 backend as the serial port element
// does (open, read the line settings, apply a settings text, set the line,
// the five time-outs, one write) and prints every step's result, one per
// line, for the Linux side of the test to compare.
//   serial_probe <device> [settings] [bytes]
// With no settings only the open is tried. A second open of the same device
// while the first is held is tried too: the port is opened exclusively.
#include <cstdio>
#include <string>

#include "platform/win32/win32_platform.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: serial_probe <device> [settings] [bytes]\n");
    return 2;
  }
  auto installed = platform::win32::InstallWin32Platform();
  const std::string device = argv[1];
  auto port = platform::Serial().Open(device);
  std::printf("open %s\n", port ? "ok" : "failed");
  if (!port || argc < 3) {
    std::fflush(stdout);
    return 0;
  }
  auto second = platform::Serial().Open(device);
  std::printf("second open %s\n", second ? "ok" : "failed");
  std::printf("get state %s\n", port->GetState() ? "ok" : "failed");
  std::printf("build state %s\n", port->BuildState(argv[2]) ? "ok" : "failed");
  // The control block as the settings text left it (a pseudo-terminal keeps
  // only the speed of what is applied to it, so the rest is looked at here).
  const DCB& dcb = static_cast<platform::win32::Win32SerialHandle&>(*port).ControlBlock();
  std::printf("control block baud=%lu data=%u parity=%u stop=%u octs=%u\n", static_cast<unsigned long>(dcb.BaudRate),
              static_cast<unsigned>(dcb.ByteSize), static_cast<unsigned>(dcb.Parity),
              static_cast<unsigned>(dcb.StopBits), static_cast<unsigned>(dcb.fOutxCtsFlow));
  std::printf("set state %s\n", port->SetState() ? "ok" : "failed");
  platform::CommTimeouts t{1, 1, 1, 1, 1};
  std::printf("set timeouts %s\n", port->SetTimeouts(t) ? "ok" : "failed");
  // "\r" on the command line arrives as the two characters \ and r.
  const std::string raw = argc > 3 ? argv[3] : "ATH1\\r";
  std::string bytes;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\\' && i + 1 < raw.size() && raw[i + 1] == 'r') {
      bytes += '\r';
      ++i;
    } else {
      bytes += raw[i];
    }
  }
  std::uint32_t written = 0;
  const bool ok = port->Write(bytes, written);
  std::printf("write %s %u\n", ok ? "ok" : "failed", static_cast<unsigned>(written));
  std::fflush(stdout);
  port.reset();
  std::printf("closed\n");
  // Closed again: a new open succeeds.
  auto again = platform::Serial().Open(device);
  std::printf("reopen %s\n", again ? "ok" : "failed");
  return 0;
}
