#include "platform/posix/lamp_state_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "platform/posix/file_replacement.h"
#include "platform/posix/posix_error.h"

namespace platform::posix {

namespace {

// The file is two short lines; anything much longer is not ours.
constexpr std::size_t kMaxText = 4096;

// A read is taken when two reads in a row give the same text: a read that
// races the writer's copy into the file can take the new text's start and
// the old one's end. Texts that differ are read again a few times before
// the file counts as not valid.
constexpr int kReadAttempts = 5;

// Readers never take the hold, so only another writer can have it: an
// earlier modemswitch on the same folder that is just ending lets it go
// within this time.
constexpr int kLockAttempts = 100;
constexpr useconds_t kLockRetryMicroseconds = 10000;

// The whole file, for an open file description lock: the hold belongs to
// modemswitch's one open of the file and goes with it (and with the
// process, however it ends). Such a lock and flock() do not see each
// other, so every reader tests with HeldByAnother below.
struct flock WholeFile(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // to the end, however long the file grows
  lock.l_pid = 0;  // must be 0 for open file description locks
  return lock;
}

// Whether another open of the file holds the writer's lock. Only asks:
// takes nothing, so a reader never stands in the writer's way.
Status HeldByAnother(int fd, const std::string& path, bool& held) {
  struct flock probe = WholeFile(F_RDLCK);
  if (::fcntl(fd, F_OFD_GETLK, &probe) != 0) return PosixError("test the hold on " + path, errno);
  held = probe.l_type != F_UNLCK;
  return Status::Ok();
}

}  // namespace

Status ReadLampState(const std::string& folder, LampState& out) {
  const std::string path = folder + kLampStateFileName;
  // O_NONBLOCK: a FIFO put in the file's place must not hang the reader.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    const int err = errno;
    if (err == ENOENT) {
      out = LampState{};
      return Status::Ok();
    }
    return PosixError("open " + path, err);
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};

  struct stat st {};
  if (::fstat(fd, &st) != 0) return PosixError("fstat " + path, errno);
  if (!S_ISREG(st.st_mode)) return Status::Invalid(Status::Fault::NotAFile, "open " + path, "not a regular file");

  bool running = false;
  if (Status held = HeldByAnother(fd, path, running); !held.ok()) return held;

  std::optional<LampState> parsed;
  std::string text;
  if (Status read = files::ReadWhole(fd, path, text, kMaxText); !read.ok()) return read;
  for (int attempt = 0; attempt < kReadAttempts && !parsed; ++attempt) {
    std::string again;
    if (Status read = files::ReadWhole(fd, path, again, kMaxText); !read.ok()) return read;
    if (again != text) {
      text = std::move(again);
      continue;
    }
    // Empty, or only the room the writer has made for its first text: it
    // has just created the file and not yet written (or never got further,
    // as for "/ih"): off, since unknown.
    const bool empty = text.find_first_not_of('\0') == std::string::npos;
    parsed = empty ? std::optional<LampState>(LampState{}) : ParseLampState(text);
  }
  if (!parsed) return Status::Invalid(Status::Fault::BadContent, "read " + path, "no valid lamp line");
  out = *parsed;
  out.running = running;
  return Status::Ok();
}

std::string LocalTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (::localtime_r(&now, &local) == nullptr) {
    ::gmtime_r(&now, &local);
    local.tm_gmtoff = 0;
  }
  // tm_year counts from 1900 and tm_mon from 0: 124 and 0 become 2024 and 1.
  return FormatLocalTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                         local.tm_min, local.tm_sec, local.tm_gmtoff);
}

LampStateFile::~LampStateFile() { Close(); }

Status LampStateFile::Open(const std::string& folder) {
  Close();
  path_ = folder + kLampStateFileName;
  const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd < 0) return PosixError("open " + path_, errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return PosixError("fstat " + path_, err);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return Status::Invalid(Status::Fault::NotAFile, "open " + path_, "not a regular file");
  }
  // Held already: another modemswitch on this folder, maybe one that is
  // just ending; it gets a moment to let go.
  int err = 0;
  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    if (attempt > 0) ::usleep(kLockRetryMicroseconds);
    struct flock hold = WholeFile(F_WRLCK);
    if (::fcntl(fd, F_OFD_SETLK, &hold) == 0) {
      err = 0;
      break;
    }
    err = errno;
    if (err != EAGAIN && err != EACCES && err != EINTR) break;
  }
  if (err != 0) {
    ::close(fd);
    const bool held = err == EAGAIN || err == EACCES;
    return PosixError("lock " + path_ + (held ? " (held by another modemswitch)" : ""), held ? EWOULDBLOCK : err);
  }
  fd_ = fd;
  length_ = static_cast<std::size_t>(st.st_size);
  return Status::Ok();
}

Status LampStateFile::Write(const std::string& text) {
  if (fd_ < 0) return PosixError("write " + (path_.empty() ? std::string(kLampStateFileName) : path_), EBADF);
  // The file's length changes only outside the copy: a longer text makes
  // room first (the old text then ends in a line of zero bytes, which a
  // reader skips), a shorter one is padded with blank lines and cut after.
  if (text.size() > length_) {
    if (::ftruncate(fd_, static_cast<off_t>(text.size())) != 0) return PosixError("truncate " + path_, errno);
    length_ = text.size();
  }
  const std::string padded = text + std::string(length_ - text.size(), '\n');
  std::size_t done = 0;
  while (done < padded.size()) {
    const ssize_t n = ::pwrite(fd_, padded.data() + done, padded.size() - done, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return PosixError("write " + path_, errno);
    }
    if (n == 0) return PosixError("write " + path_, EIO);
    done += static_cast<std::size_t>(n);
  }
  if (padded.size() != text.size() && ::ftruncate(fd_, static_cast<off_t>(text.size())) != 0)
    return PosixError("truncate " + path_, errno);
  length_ = text.size();
  return Status::Ok();
}

void LampStateFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool HeldByAnother(const Status& openStatus) {
  return openStatus.source() == Status::Source::Errno && openStatus.code() == EWOULDBLOCK;
}

std::string HolderOf(const std::string& folder) {
  LampState state;
  if (!ReadLampState(folder, state).ok()) return {};
  if (state.program.empty()) return "modemswitch";
  // Only names this project writes: the text comes from a file.
  if (state.program == "modemswitch" || state.program == "modemswitchd") return state.program;
  return {};
}

Status PosixLampStatePublisher::Open(const std::string& folder) {
  openStatus_ = file_.Open(folder);
  return openStatus_;
}

std::string PosixLampStatePublisher::LocalTimeNow() { return posix::LocalTimeNow(); }

Status PosixLampStatePublisher::Publish(bool on, const std::string& since, const std::string& error) {
  if (!file_.IsOpen()) return openStatus_;
  return file_.Write(FormatLampState(on, since, false, program_, error));
}

void PosixLampStatePublisher::Report(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", program_.c_str(), message.c_str());
  std::fflush(stderr);
}

}  // namespace platform::posix
