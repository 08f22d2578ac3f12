#pragma once
// The serial ports on Linux, through termios.
//
// COM n is the file `ports/comN` in the program folder when that exists (a
// link to any terminal device: /dev/ttyUSB0, a pseudo-terminal, ...), else
// /dev/ttyS(n-1). A port is held exclusively: TIOCEXCL keeps other programs
// from opening the device, and an flock() on it refuses a second open even to
// programs that TIOCEXCL lets through (root, and this process itself).

#include <termios.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace platform::posix {

// The port's line settings as SetState applies them: the terminal attributes
// and the modem lines a settings text asked for.
struct ControlBlock {
  termios tio{};
  int dtr = -1;  // -1 leave as it is, 0 drop, 1 raise
  int rts = -1;
};

// Parses a settings text as BuildCommDCBA does, for the keys a terminal can
// honour: baud, parity (N O E M S), data (5-8), stop (1, 1.5, 2), octs, odsr,
// idsr, dtr, rts, xon. Keys in any case and order, separated by blanks.
// Puts the block into raw mode (no echo, no line editing, no output
// processing, receiver on, modem control lines ignored), turns flow control
// off and sets what the text names; the speed and framing it does not name
// stay as they were (110 baud brings 2 stop bits unless stop is named). On a
// bad text it returns false and leaves the block untouched.
bool ParseSettings(const std::string& settings, ControlBlock& block);

// An open port.
class PosixSerialHandle : public SerialHandle {
 public:
  // Takes over fd (open, locked, a terminal).
  PosixSerialHandle(int fd, std::string path);
  ~PosixSerialHandle() override;
  PosixSerialHandle(const PosixSerialHandle&) = delete;
  PosixSerialHandle& operator=(const PosixSerialHandle&) = delete;

  bool GetState() override;
  bool BuildState(const std::string& settings) override;
  bool SetState() override;
  bool SetTimeouts(const CommTimeouts& timeouts) override;
  // Writes until every byte is out or the write time-out passes (no bound
  // when both write time-out fields are 0); true with the count written so
  // far when the time runs out, false with 0 when the device refuses.
  bool Write(const std::string& bytes, std::uint32_t& written) override;

  const ControlBlock& Block() const { return block_; }
  const CommTimeouts& Timeouts() const { return timeouts_; }
  // The last call that failed on this handle (success when none did).
  Status LastError() const override { return lastError_; }

 private:
  bool Fail(Status status);

  int fd_;
  std::string path_;
  ControlBlock block_;
  CommTimeouts timeouts_;
  Status lastError_;
};

class PosixSerialPorts : public SerialPorts {
 public:
  // programFolder ends in "/"; fallbackPrefix + (n-1) is COM n when the
  // program folder has no ports/comN.
  explicit PosixSerialPorts(std::string programFolder, std::string fallbackPrefix = "/dev/ttyS");

  std::unique_ptr<SerialHandle> Open(const std::string& deviceName) override;

  // The number n in "\\.\COMn" or "COMn" (any case), or 0 when the name is no
  // such name or n is not a number from 1 up to 2^31 - 1.
  static int PortNumber(const std::string& deviceName);
  // The file that COM n opens.
  std::string DevicePath(int number) const;
  // Why the last Open failed (success after one that succeeded).
  Status LastError() const override { return lastError_; }

 private:
  std::string programFolder_;
  std::string fallbackPrefix_;
  Status lastError_;
};

}  // namespace platform::posix
