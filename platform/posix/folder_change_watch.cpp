#include "platform/posix/folder_change_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace platform::posix {

namespace {

// Our own reads (IN_OPEN, IN_CLOSE_NOWRITE) are never asked for, so they
// cannot wake the reader.
std::uint32_t InotifyMask(unsigned changes) {
  std::uint32_t mask = IN_ONLYDIR;
  if (changes & kFileWritten) mask |= IN_MODIFY | IN_CLOSE_WRITE;
  if (changes & kFileReplaced) mask |= IN_CREATE | IN_MOVED_TO;
  if (changes & kFileRemoved) mask |= IN_DELETE | IN_MOVED_FROM;
  if (changes & kFileAttributes) mask |= IN_ATTRIB;
  if (changes & kFolderItself) mask |= IN_DELETE_SELF | IN_MOVE_SELF;
  return mask;
}

}  // namespace

std::unique_ptr<FolderChangeWatch> FolderChangeWatch::Open(const std::string& folder, const std::string& name,
                                                           unsigned changes) {
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return nullptr;
  const std::string path = folder.empty() ? std::string(".") : folder;
  if (::inotify_add_watch(fd, path.c_str(), InotifyMask(changes)) < 0) {
    const int err = errno;
    ::close(fd);
    errno = err;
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
      // A moved folder is no longer at the watched path: it counts as gone.
      if (event->mask & (IN_IGNORED | IN_UNMOUNT | IN_DELETE_SELF | IN_MOVE_SELF)) gone_ = true;
      if (event->len > 0 && std::strcmp(event->name, name_.c_str()) == 0) changed = true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return changed;
}

}  // namespace platform::posix
