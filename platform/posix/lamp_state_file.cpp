#include "platform/posix/lamp_state_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform::posix {

namespace {
platform::Status Error(const std::string& context) {
  int e = errno;
  return platform::Status::Error(platform::Status::Source::Errno, e, context, std::strerror(e));
}
}  // namespace

platform::Status ReadLampState(const std::string& folder, LampState& out) {
  out = LampState();
  std::string path = folder + kLampStateFileName;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT) return platform::Status::Ok();
    return Error("open " + path);
  }
  bool running = false;
  if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) {
      platform::Status s = Error("flock " + path);
      ::close(fd);
      return s;
    }
    running = true;
  }
  std::string text;
  char buffer[512];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      platform::Status s = Error("read " + path);
      ::close(fd);
      return s;
    }
    if (n == 0 || text.size() > 4096) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (auto parsed = ParseLampState(text)) out = *parsed;
  out.running = running;
  return platform::Status::Ok();
}

}  // namespace platform::posix
