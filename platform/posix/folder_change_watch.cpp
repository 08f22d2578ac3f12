#include "platform/posix/folder_change_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform::posix {

std::unique_ptr<FolderChangeWatch> FolderChangeWatch::Open(const std::string& folder, const std::string& name) {
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return nullptr;
  const std::string path = folder.empty() ? std::string(".") : folder;
  if (::inotify_add_watch(fd, path.c_str(), IN_CLOSE_WRITE | IN_MODIFY | IN_MOVED_TO | IN_CREATE | IN_ONLYDIR) < 0) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<FolderChangeWatch>(new FolderChangeWatch(fd, name));
}

FolderChangeWatch::~FolderChangeWatch() { ::close(fd_); }

bool FolderChangeWatch::Drain() {
  bool changed = false;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // EAGAIN: all read
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if (event->mask & IN_Q_OVERFLOW) changed = true;
      if (event->mask & IN_IGNORED) gone_ = true;
      if (event->len > 0 && std::strcmp(event->name, name_.c_str()) == 0) changed = true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return changed;
}

}  // namespace platform::posix
