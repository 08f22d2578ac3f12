#include "platform/posix/posix_serial.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/common/digits.h"
#include "platform/posix/posix_error.h"

namespace platform::posix {

// ---- the settings text -----------------------------------------------------

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerText(std::string s) {
  for (char& c : s) c = Lower(c);
  return s;
}

// The speeds a terminal takes, as the B constants cfsetospeed wants.
speed_t SpeedConstant(unsigned long baud) {
  struct Entry {
    unsigned long baud;
    speed_t constant;
  };
  static const Entry kSpeeds[] = {
      {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
      {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
      {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
      {57600, B57600},   {115200, B115200}, {230400, B230400},
#ifdef B460800
      {460800, B460800},
#endif
#ifdef B921600
      {921600, B921600},
#endif
  };
  for (const Entry& e : kSpeeds)
    if (e.baud == baud) return e.constant;
  return B0;
}

// "on" 1, "off" 0, anything else -1.
int OnOff(const std::string& value) {
  if (value == "on") return 1;
  if (value == "off") return 0;
  return -1;
}

std::vector<std::string> SplitBlanks(const std::string& text) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (!part.empty()) parts.push_back(std::move(part));
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(std::move(part));
  return parts;
}

}  // namespace

bool ParseSettings(const std::string& settings, ControlBlock& block) {
  ControlBlock b = block;
  termios& t = b.tio;
  bool oneAndHalfStop = false;
  bool stopNamed = false;
  unsigned long baudNamed = 0;
  // Flow control is off unless the text turns it on.
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
  t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);

  std::vector<std::string> parts = SplitBlanks(settings);
  if (parts.empty()) return false;
  for (const std::string& part : parts) {
    std::size_t eq = part.find('=');
    if (eq == std::string::npos) return false;
    const std::string key = LowerText(part.substr(0, eq));
    const std::string value = LowerText(part.substr(eq + 1));

    if (key == "baud") {
      if (!AllDigits(value) || value.size() > 9) return false;
      unsigned long baud = std::stoul(value);
      // The two-digit forms of the MODE command.
      static const std::pair<unsigned long, unsigned long> kShort[] = {
          {11, 110}, {15, 150}, {30, 300}, {60, 600}, {12, 1200}, {24, 2400}, {48, 4800}, {96, 9600}, {19, 19200}};
      for (const auto& [abbreviation, full] : kShort)
        if (value.size() == 2 && baud == abbreviation) baud = full;
      speed_t speed = SpeedConstant(baud);
      if (speed == B0) return false;
      baudNamed = baud;
      cfsetispeed(&t, speed);
      cfsetospeed(&t, speed);
    } else if (key == "parity") {
      if (value.size() != 1) return false;
      t.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD | CMSPAR);
      switch (value[0]) {
        case 'n': break;
        case 'o': t.c_cflag |= PARENB | PARODD; break;
        case 'e': t.c_cflag |= PARENB; break;
        case 'm': t.c_cflag |= PARENB | PARODD | CMSPAR; break;  // the parity bit always 1
        case 's': t.c_cflag |= PARENB | CMSPAR; break;           // the parity bit always 0
        default: return false;
      }
    } else if (key == "data") {
      static const tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
      if (value.size() != 1 || value[0] < '5' || value[0] > '8') return false;
      t.c_cflag = (t.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | kSizes[value[0] - '5'];
    } else if (key == "stop") {
      oneAndHalfStop = false;
      stopNamed = true;
      if (value == "1") {
        t.c_cflag &= ~static_cast<tcflag_t>(CSTOPB);
      } else if (value == "2") {
        t.c_cflag |= CSTOPB;
      } else if (value == "1.5") {
        // A UART sends 1.5 stop bits for "2" when the characters have 5 bits.
        t.c_cflag |= CSTOPB;
        oneAndHalfStop = true;
      } else {
        return false;
      }
    } else if (key == "octs") {
      int on = OnOff(value);
      if (on < 0) return false;
      if (on) t.c_cflag |= CRTSCTS;
      else t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    } else if (key == "odsr" || key == "idsr") {
      // A terminal has no DSR flow control: only "off" can be honoured.
      if (OnOff(value) != 0) return false;
    } else if (key == "dtr") {
      int on = OnOff(value);
      if (on < 0) return false;
      b.dtr = on;
    } else if (key == "rts") {
      int on = OnOff(value);
      if (on < 0) return false;
      b.rts = on;
    } else if (key == "xon") {
      int on = OnOff(value);
      if (on < 0) return false;
      if (on) t.c_iflag |= IXON | IXOFF;
      else t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
    } else {
      return false;
    }
  }

  // 110 bits per second is sent with two stop bits unless the text says.
  if (baudNamed == 110 && !stopNamed) t.c_cflag |= CSTOPB;

  // Raw mode keeps the framing chosen above (cfmakeraw would force 8N).
  const tcflag_t kFraming = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB;
  const tcflag_t framing = t.c_cflag & kFraming;
  const tcflag_t flow = t.c_iflag & (IXON | IXOFF);
  cfmakeraw(&t);
  t.c_cflag = (t.c_cflag & ~kFraming) | framing | CLOCAL | CREAD;
  t.c_iflag |= flow;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;

  // The combinations a UART cannot send.
  const bool fiveBits = (t.c_cflag & CSIZE) == CS5;
  if (oneAndHalfStop && !fiveBits) return false;
  if (!oneAndHalfStop && fiveBits && (t.c_cflag & CSTOPB)) return false;

  block = b;
  return true;
}

// ---- the open port -----------------------------------------------------------

PosixSerialHandle::PosixSerialHandle(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

PosixSerialHandle::~PosixSerialHandle() {
  // The exclusive flag belongs to the terminal, not to this descriptor: a
  // terminal that someone else keeps open (the far side of a
  // pseudo-terminal) would stay closed to everyone else without this.
  ::ioctl(fd_, TIOCNXCL);
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
}

bool PosixSerialHandle::Fail(Status status) {
  lastError_ = std::move(status);
  return false;
}

bool PosixSerialHandle::GetState() {
  block_.dtr = -1;
  block_.rts = -1;
  if (::tcgetattr(fd_, &block_.tio) != 0) return Fail(PosixError("tcgetattr " + path_, errno));
  return true;
}

bool PosixSerialHandle::BuildState(const std::string& settings) {
  if (!ParseSettings(settings, block_))
    return Fail(Status::Invalid(Status::Fault::BadContent, "settings \"" + settings + "\"", "not valid port settings"));
  return true;
}

bool PosixSerialHandle::SetState() {
  if (::tcsetattr(fd_, TCSANOW, &block_.tio) != 0) return Fail(PosixError("tcsetattr " + path_, errno));
  // tcsetattr succeeds when any part of the settings took; the speed must.
  termios now{};
  if (::tcgetattr(fd_, &now) != 0) return Fail(PosixError("tcgetattr " + path_, errno));
  if (cfgetospeed(&now) != cfgetospeed(&block_.tio)) return Fail(PosixError("line speed of " + path_, EINVAL));

  for (const auto& [want, bit] : {std::pair{block_.dtr, TIOCM_DTR}, std::pair{block_.rts, TIOCM_RTS}}) {
    if (want < 0) continue;
    int bits = bit;
    if (::ioctl(fd_, want ? TIOCMBIS : TIOCMBIC, &bits) != 0) {
      // A device without modem lines (a pseudo-terminal) has nothing to set.
      if (errno == ENOTTY || errno == EINVAL) continue;
      return Fail(PosixError("modem lines of " + path_, errno));
    }
  }
  return true;
}

bool PosixSerialHandle::SetTimeouts(const CommTimeouts& timeouts) {
  timeouts_ = timeouts;
  return true;
}

bool PosixSerialHandle::Write(const std::string& bytes, std::uint32_t& written) {
  using Clock = std::chrono::steady_clock;
  written = 0;
  if (bytes.empty()) {
    // Still asks the device, so that a vanished one reports its error.
    if (::write(fd_, bytes.data(), 0) < 0) return Fail(PosixError("write " + path_, errno));
    return true;
  }

  // The count is 32 bits wide, as the Windows call's is: a longer text is
  // written up to that length.
  const std::size_t size = std::min<std::size_t>(bytes.size(), UINT32_MAX);
  const std::uint64_t boundMs =
      std::uint64_t{timeouts_.WriteTotalTimeoutMultiplier} * size + timeouts_.WriteTotalTimeoutConstant;
  const bool bounded = timeouts_.WriteTotalTimeoutMultiplier != 0 || timeouts_.WriteTotalTimeoutConstant != 0;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(boundMs);

  std::size_t done = 0;
  bool hungUp = false;
  while (done < size) {
    ssize_t n = ::write(fd_, bytes.data() + done, size - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return Fail(PosixError("write " + path_, errno));
    // The device takes nothing now.
    if (hungUp) return Fail(PosixError("write " + path_, EIO));

    int waitMs = -1;
    if (bounded) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) break;
      waitMs = left > INT_MAX ? INT_MAX : static_cast<int>(left);
    }
    pollfd p{fd_, POLLOUT, 0};
    int ready = ::poll(&p, 1, waitMs);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return Fail(PosixError("poll " + path_, errno));
    }
    if (ready == 0) break;  // the time is up
    if (p.revents & POLLNVAL) return Fail(PosixError("poll " + path_, EBADF));
    if ((p.revents & (POLLHUP | POLLERR)) && !(p.revents & POLLOUT)) hungUp = true;
  }
  written = static_cast<std::uint32_t>(done);
  return true;
}

// ---- the ports ---------------------------------------------------------------

PosixSerialPorts::PosixSerialPorts(std::string programFolder, std::string fallbackPrefix)
    : programFolder_(std::move(programFolder)), fallbackPrefix_(std::move(fallbackPrefix)) {}

int PosixSerialPorts::PortNumber(const std::string& deviceName) {
  std::string rest = deviceName;
  if (rest.rfind("\\\\.\\", 0) == 0) rest = rest.substr(4);
  if (rest.size() < 4 || LowerText(rest.substr(0, 3)) != "com") return 0;
  rest = rest.substr(3);
  // Digits only, no sign, no leading zero, no more than INT_MAX.
  if (!AllDigits(rest) || rest[0] == '0' || rest.size() > 10) return 0;
  long long n = std::stoll(rest);
  return n > INT_MAX ? 0 : static_cast<int>(n);
}

std::string PosixSerialPorts::DevicePath(int number) const {
  std::string own = programFolder_ + "ports/com" + std::to_string(number);
  struct stat st{};
  // lstat: a link whose device is gone still names the port, and fails.
  if (::lstat(own.c_str(), &st) == 0) return own;
  return fallbackPrefix_ + std::to_string(static_cast<long long>(number) - 1);
}

std::unique_ptr<SerialHandle> PosixSerialPorts::Open(const std::string& deviceName) {
  lastError_ = Status::Ok();
  const int number = PortNumber(deviceName);
  if (number == 0) {
    lastError_ = PosixError("port name \"" + deviceName + "\"", ENOENT);
    return nullptr;
  }
  const std::string path = DevicePath(number);
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    lastError_ = PosixError("open " + path, errno);
    return nullptr;
  }
  auto refuse = [&](const std::string& what, int err) -> std::unique_ptr<SerialHandle> {
    lastError_ = PosixError(what + " " + path, err);
    ::close(fd);
    return nullptr;
  };
  if (!::isatty(fd)) return refuse("not a terminal:", ENOTTY);
  // The lock first: a refused second open must not touch the port's state.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return refuse("lock", errno == EWOULDBLOCK ? EBUSY : errno);
  if (::ioctl(fd, TIOCEXCL) != 0) return refuse("exclusive mode", errno);
  return std::make_unique<PosixSerialHandle>(fd, path);
}

}  // namespace platform::posix
