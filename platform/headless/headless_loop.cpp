#include "platform/headless/headless_loop.h"

#include <time.h>

#include <algorithm>
#include <cerrno>

#include "platform/posix/folder_change_watch.h"
#include "platform/posix/posix_error.h"

namespace platform::headless {

HeadlessLoop::HeadlessLoop() = default;
HeadlessLoop::~HeadlessLoop() = default;

namespace {

// A watch on one file whose descriptor the loop waits on; when the folder
// goes away the watch ends quietly and the caller's own periodic look goes
// on.
class HeadlessFileWatch : public FileWatch {
 public:
  HeadlessFileWatch(HeadlessLoop& loop, std::unique_ptr<posix::FolderChangeWatch> watch,
                    std::function<void()> onChange)
      : loop_(loop), watch_(std::move(watch)), onChange_(std::move(onChange)) {
    id_ = loop_.Watch(watch_->Fd(), [this] { Ready(); });
  }
  ~HeadlessFileWatch() override { Stop(); }

 private:
  void Stop() {
    if (id_ == 0) return;
    loop_.Unwatch(id_);
    id_ = 0;
  }
  void Ready() {
    const bool changed = watch_->Drain();
    if (watch_->Gone()) Stop();
    // The call may destroy this watch; it runs on its own copy.
    if (changed) {
      std::function<void()> onChange = onChange_;
      if (onChange) onChange();
    }
  }

  HeadlessLoop& loop_;
  std::unique_ptr<posix::FolderChangeWatch> watch_;
  std::function<void()> onChange_;
  int id_ = 0;
};

}  // namespace

std::unique_ptr<FileWatch> HeadlessLoop::WatchFile(const std::string& folder, const std::string& name,
                                                   std::function<void()> onChange) {
  std::unique_ptr<posix::FolderChangeWatch> watch = posix::FolderChangeWatch::Open(folder, name);
  if (!watch) return nullptr;
  return std::make_unique<HeadlessFileWatch>(*this, std::move(watch), std::move(onChange));
}

std::int64_t HeadlessLoop::NowNs() const {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

Status HeadlessLoop::WaitFor(std::vector<Waiting>& objects, std::int64_t deadlineNs) {
  fds_.clear();
  for (const Waiting& w : objects) {
    const short events = static_cast<short>(((w.events & kReadable) ? POLLIN : 0) | ((w.events & kWritable) ? POLLOUT : 0));
    fds_.push_back(pollfd{static_cast<int>(w.what), events, 0});
  }
  waitFailure_ = Status::Ok();
  Wait(fds_, deadlineNs);
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const short r = fds_[i].revents;
    objects[i].ready = ((r & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) ? kReadable : 0u) | ((r & POLLOUT) ? kWritable : 0u);
  }
  return waitFailure_;
}

void HeadlessLoop::Wait(std::vector<pollfd>& fds, std::int64_t deadlineNs) {
  timespec timeout{};
  timespec* bound = nullptr;
  if (deadlineNs >= 0) {
    const std::int64_t left = std::max<std::int64_t>(0, deadlineNs - NowNs());
    timeout.tv_sec = static_cast<time_t>(left / 1000000000);
    timeout.tv_nsec = static_cast<long>(left % 1000000000);
    bound = &timeout;
  }
  // EINTR (a signal not routed to a descriptor) only ends this wait; the
  // loop looks at its timers and waits again.
  if (::ppoll(fds.data(), fds.size(), bound, nullptr) < 0 && errno != EINTR) {
    waitFailure_ = PosixError("ppoll", errno);
    for (pollfd& p : fds) p.revents = 0;
  }
}

}  // namespace platform::headless
