// The tool on Linux: the files folder of modemswitch's own rule, the
// portable INI code, flock on the folder as the lock between tools, and
// modemswitch's state file through its reader (held: modemswitch runs).

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "modemswitch-request/request_system.h"
#include "platform/common/messages.h"
#include "platform/posix/ini_files.h"
#include "platform/posix/file_replacement.h"
#include "platform/posix/files_folder.h"
#include "platform/posix/lamp_state_file.h"
#include "platform/posix/posix_error.h"
#include "platform/posix/posix_profiles.h"

namespace request_tool {

namespace {

using platform::posix::WithSlash;

std::string CurrentFolder() {
  std::error_code ec;
  const std::filesystem::path here = std::filesystem::current_path(ec);
  // A current folder that was deleted: the names stay relative.
  return ec ? std::string() : WithSlash(here.string());
}

void WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a closed standard stream: there is no one left to tell
    done += static_cast<std::size_t>(n);
  }
}

// flock on the folder itself. The request file cannot carry the lock: every
// write replaces it with a new file (rename), so two tools could each hold a
// lock on a different version of it. The folder stays the same, taking the
// lock needs no extra file in the user's folder nor write permission, and
// the kernel drops it when the process ends however it ends, so a killed
// tool never leaves a stale lock behind.
class FolderLock : public RequestSystem::Lock {
 public:
  explicit FolderLock(int fd) : fd_(fd) {}
  ~FolderLock() override { ::close(fd_); }

 private:
  int fd_;
};

class PosixSystem : public RequestSystem {
 public:
  std::string DefaultFolder() override {
    std::string folder = platform::posix::FilesFolder();
    // No home folder at all: the program looks in the current directory.
    return folder.empty() ? CurrentFolder() : folder;
  }

  std::string NormalizeFolder(const std::string& folder) override {
    return WithSlash(folder[0] == '/' ? folder : CurrentFolder() + folder);
  }

  bool DefaultFolderIsMadeByModemswitch() override {
    return platform::posix::BuiltFilesLayout() == platform::posix::FilesLayout::UserConfig;
  }

  FolderKind LookAtFolder(const std::string& folder, platform::Status& why) override {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) {
      const int err = errno;
      if (err == ENOENT) return FolderKind::Missing;
      if (err == ENOTDIR) return FolderKind::NotAFolder;
      // EACCES (a parent this user may not enter), ELOOP, EIO, ...: the
      // folder may well be there.
      why = platform::PosixError("stat " + folder, err);
      return FolderKind::NoAccess;
    }
    if (!S_ISDIR(st.st_mode)) return FolderKind::NotAFolder;
    if (::faccessat(AT_FDCWD, folder.c_str(), X_OK, AT_EACCESS) != 0) {
      why = platform::PosixError("enter " + folder, errno);
      return FolderKind::NoAccess;
    }
    return FolderKind::Folder;
  }

  LockAttempt TryLockFolder(const std::string& folder) override {
    LockAttempt attempt;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      attempt.status = platform::PosixError("open " + folder, errno);
      return attempt;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      attempt.lock = std::make_unique<FolderLock>(fd);
      return attempt;
    }
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK || err == EINTR) {
      attempt.busy = true;
    } else {
      // ENOLCK, EOPNOTSUPP: a file system without locks.
      attempt.status = platform::PosixError("flock " + folder, err);
    }
    return attempt;
  }

  FileLook LookAtFile(const std::string& path) override {
    FileLook look;
    // Non-blocking, so that a named pipe in its place cannot hang the tool.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      const int err = errno;
      look.kind = (err == ENOENT) ? FileLook::Kind::Missing : FileLook::Kind::Unreadable;
      look.status = platform::PosixError("open " + path, err);
      return look;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      look.kind = FileLook::Kind::Unreadable;
      look.status = platform::PosixError("fstat " + path, errno);
      ::close(fd);
      return look;
    }
    if (!S_ISREG(st.st_mode)) {
      ::close(fd);
      look.kind = FileLook::Kind::NotAFile;
      return look;
    }
    char head[160];
    std::snprintf(head, sizeof head, "%llu:%llu:%lld:%lld.%09ld:%lld.%09ld\n",
                  static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino),
                  static_cast<long long>(st.st_size), static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec,
                  static_cast<long long>(st.st_ctim.tv_sec), st.st_ctim.tv_nsec);
    look.identity = head;
    look.status = platform::files::ReadWhole(fd, path, look.identity);
    ::close(fd);
    look.kind = look.status.ok() ? FileLook::Kind::Readable : FileLook::Kind::Unreadable;
    return look;
  }

  KeyState ReadRequest(const std::string& path) override {
    KeyState k;
    // A value cannot hold a line end, so this default means "no key".
    static const std::string kAbsent = "\n";
    k.text = platform::ini::ReadString(path, kSection, kKey, kAbsent, 2048);
    k.present = k.text != kAbsent;
    if (!k.present) k.text.clear();
    // Exactly as modemswitch reads it.
    k.number = platform::ini::ReadInt(path, kSection, kKey, 0);
    return k;
  }

  platform::Status WriteRequest(const std::string& path, const std::string* value) override {
    return platform::ini::WriteString(path, kSection, kKey, value);
  }

  bool IsMomentary(const platform::Status& status) override {
    // Another program holding the file for a moment.
    return status.source() == platform::Status::Source::Errno && status.code() == EBUSY;
  }

  platform::Status ReadLamp(const std::string& folder, LampLook& out) override {
    platform::LampState state;
    platform::Status read = platform::posix::ReadLampState(folder, state);
    out = LampLook{state.running, state.on, state.since};
    return read;
  }

  void Sleep(std::chrono::milliseconds span) override { std::this_thread::sleep_for(span); }
  std::chrono::steady_clock::time_point Now() override { return std::chrono::steady_clock::now(); }

  void Out(const std::string& text) override { WriteAll(STDOUT_FILENO, text); }
  void Err(const std::string& text) override { WriteAll(STDERR_FILENO, text); }

  bool Russian() override { return platform::RussianLocale(); }
};

}  // namespace

std::unique_ptr<RequestSystem> MakeSystem() { return std::make_unique<PosixSystem>(); }

}  // namespace request_tool
