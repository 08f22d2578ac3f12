#include "platform/headless/signal_receiver.h"

#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/posix_error.h"

namespace platform::headless {

SignalReceiver::~SignalReceiver() {
  if (fd_ < 0) return;
  ::close(fd_);
  ::pthread_sigmask(SIG_UNBLOCK, &blocked_, nullptr);
}

Status SignalReceiver::Open(std::initializer_list<int> signals) {
  sigset_t set;
  sigemptyset(&set);
  for (int s : signals) sigaddset(&set, s);
  // The mask of this thread, which the threads started later inherit;
  // pthread_sigmask answers with the error number itself.
  if (const int rc = ::pthread_sigmask(SIG_BLOCK, &set, nullptr); rc != 0) return PosixError("block the signals", rc);
  const int fd = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    return PosixError("signalfd", err);
  }
  fd_ = fd;
  blocked_ = set;
  return Status::Ok();
}

int SignalReceiver::Next() {
  if (fd_ < 0) return 0;
  signalfd_siginfo info{};
  for (;;) {
    const ssize_t n = ::read(fd_, &info, sizeof info);
    if (n == static_cast<ssize_t>(sizeof info)) return static_cast<int>(info.ssi_signo);
    if (n < 0 && errno == EINTR) continue;
    return 0;
  }
}

}  // namespace platform::headless
