// Reading and safely replacing small files on POSIX systems; what each step
// guarantees is said in file_replacement.h.
#include "platform/posix/file_replacement.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/posix/posix_error.h"

namespace platform::files {

namespace {

bool WriteAllAt(int fd, std::string_view data, off_t offset) {
  while (!data.empty()) {
    ssize_t n = ::pwrite(fd, data.data(), data.size(), offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
    offset += n;
  }
  return true;
}

// For a folder that takes no new file: rewrite the file itself. Room for the
// longer content is reserved first, so that a full disk stops the write
// before any byte of the old content is overwritten.
Status WriteInPlace(const LoadedFile& old, std::string_view data, const FileCalls& calls) {
  int fd = ::open(old.target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return PosixError("open " + old.target, errno);
  Status result;
  struct stat now {};
  const off_t size = static_cast<off_t>(data.size());
  if (::fstat(fd, &now) != 0) {
    result = PosixError("stat " + old.target, errno);
  } else if (!S_ISREG(now.st_mode)) {
    result = Status::Invalid(Status::Fault::NotAFile, "open " + old.target, "not a regular file");
  } else {
    if (size > now.st_size) {
      const int err = ::posix_fallocate(fd, now.st_size, size - now.st_size);
      if (err != 0 && err != EINVAL && err != EOPNOTSUPP) result = PosixError("allocate " + old.target, err);
    }
    if (result.ok() && !WriteAllAt(fd, data, 0)) result = PosixError("write " + old.target, errno);
    if (result.ok() && ::ftruncate(fd, size) != 0) result = PosixError("truncate " + old.target, errno);
    if (result.ok() && calls.fsync(fd) != 0) result = PosixError("fsync " + old.target, errno);
  }
  ::close(fd);
  return result;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  return path.substr(0, slash + 1);
}

// The rename is durable only once the folder is on disk too. A folder that
// cannot be flushed does not undo the replacement, which has happened.
void SyncFolder(const std::string& folder, const FileCalls& calls) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)calls.fsync(fd);
  ::close(fd);
}

}  // namespace

Status ReadWhole(int fd, const std::string& path, std::string& out, std::size_t limit) {
  char buf[65536];
  std::size_t got = 0;
  while (got < limit) {
    const std::size_t want = std::min(sizeof buf, limit - got);
    const ssize_t n = ::pread(fd, buf, want, static_cast<off_t>(got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return PosixError("read " + path, errno);
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
    got += static_cast<std::size_t>(n);
  }
  return Status::Ok();
}

const FileCalls& SystemFileCalls() {
  static const FileCalls calls{::fsync, ::rename};
  return calls;
}

LoadedFile LoadFile(const std::string& path, bool resolveLink) {
  using Kind = LoadedFile::Kind;
  LoadedFile st;
  st.target = path;
  auto unusable = [&](const std::string& what, int err) {
    st.kind = Kind::Unusable;
    st.error = PosixError(what + " " + path, err);
    return st;
  };
  if (resolveLink) {
    struct stat link {};
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      char* real = ::realpath(path.c_str(), nullptr);
      // A dangling or looping link is left alone.
      if (real == nullptr) return unusable("resolve", errno);
      st.target = real;
      std::free(real);
    }
  }
  // Non-blocking, so that a named pipe at the path cannot hang the open.
  const int fd = ::open(st.target.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    if (err != ENOENT && err != ENOTDIR) return unusable("open", err);
    st.kind = Kind::Missing;
    st.error = PosixError("open " + path, err);
    return st;
  }
  if (::fstat(fd, &st.info) != 0) {
    const int err = errno;
    ::close(fd);
    return unusable("stat", err);
  }
  if (!S_ISREG(st.info.st_mode)) {
    ::close(fd);
    if (S_ISDIR(st.info.st_mode)) return unusable("open", EISDIR);
    // A named pipe, a device, a socket: the system refused nothing.
    st.kind = Kind::Unusable;
    st.error = Status::Invalid(Status::Fault::NotAFile, "open " + path, "not a regular file");
    return st;
  }
  if (st.info.st_size > 0) st.content.reserve(static_cast<std::size_t>(st.info.st_size));
  const Status read = ReadWhole(fd, path, st.content);
  ::close(fd);
  if (!read.ok()) {
    st.kind = Kind::Unusable;
    st.error = read;
    return st;
  }
  st.kind = Kind::Regular;
  return st;
}

Status ReplaceFile(const LoadedFile& old, std::string_view content, const FileCalls& calls) {
  const bool exists = old.kind == LoadedFile::Kind::Regular;
  if (old.kind == LoadedFile::Kind::Unusable) return old.error;
  // A file this process may not write stays as it is, even where the folder
  // would let a new file be renamed over it.
  if (exists && ::faccessat(AT_FDCWD, old.target.c_str(), W_OK, AT_EACCESS) != 0)
    return PosixError("write " + old.target, errno);
  static std::atomic<unsigned> counter{0};
  const std::string folder = FolderOf(old.target);
  std::string temp;
  int fd = -1;
  int err = 0;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temp = folder + ".ini-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".tmp";
    // Created with the usual 0666 less the umask, like any new file.
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0 && (err = errno) != EEXIST) break;
  }
  if (fd < 0) {
    if (exists) return WriteInPlace(old, content, calls);
    return PosixError("create " + temp, err);
  }
  Status result;
  if (!WriteAllAt(fd, content, 0)) result = PosixError("write " + temp, errno);
  if (result.ok() && exists) {
    // The replacement keeps the old file's permission bits and, where this
    // process may, its owner.
    if (::fchmod(fd, old.info.st_mode & 07777) != 0) result = PosixError("chmod " + temp, errno);
    if (result.ok() && (old.info.st_uid != ::geteuid() || old.info.st_gid != ::getegid())) {
      // Not this process's to give away: the replacement stays its own.
      if (::fchown(fd, old.info.st_uid, old.info.st_gid) == 0) {
        (void)::fchmod(fd, old.info.st_mode & 07777);  // chown may clear set-id bits
      }
    }
  }
  if (result.ok() && calls.fsync(fd) != 0) result = PosixError("fsync " + temp, errno);
  if (::close(fd) != 0 && result.ok()) result = PosixError("close " + temp, errno);
  if (!result.ok()) {
    ::unlink(temp.c_str());
    return result;
  }
  if (calls.rename(temp.c_str(), old.target.c_str()) == 0) {
    SyncFolder(folder, calls);
    return Status::Ok();
  }
  result = PosixError("rename " + temp + " to " + old.target, errno);
  ::unlink(temp.c_str());
  // A folder that lets this process create files but not replace this one
  // (a sticky folder, a file owned by someone else): rewrite it in place.
  if (exists) return WriteInPlace(old, content, calls);
  return result;
}

}  // namespace platform::files
