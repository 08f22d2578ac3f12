#include "platform/headless/headless_loop.h"

#include <time.h>

#include <algorithm>
#include <cerrno>

namespace platform::headless {

namespace {
constexpr std::int64_t kNsPerMs = 1000000;
}  // namespace

class HeadlessLoop::Timer : public WindowTimer {
 public:
  Timer(HeadlessLoop& loop, std::function<void()> onTick)
      : loop_(loop), onTick_(std::move(onTick)), seq_(loop.nextSeq_++) {
    loop_.timers_.push_back(this);
  }
  ~Timer() override { std::erase(loop_.timers_, this); }

  void Start(int periodMs) override {
    period_ = static_cast<std::int64_t>(std::max(periodMs, 1)) * kNsPerMs;
    const std::int64_t now = loop_.NowNs();
    const bool onTime = loop_.dispatching_ && now - loop_.dispatchedDue_ < period_;
    due_ = (onTime ? loop_.dispatchedDue_ : now) + period_;
    running_ = true;
  }
  void Stop() override { running_ = false; }
  bool IsRunning() const override { return running_; }

  // Runs the tick due at or before now; the grid point it stands for is the
  // latest one not after now.
  void Tick(std::int64_t now) {
    std::int64_t tickDue = due_;
    if (now - tickDue >= period_) tickDue += (now - tickDue) / period_ * period_;
    due_ = tickDue + period_;
    // The callback may stop, restart or destroy this timer.
    std::function<void()> tick = onTick_;
    const bool wasDispatching = loop_.dispatching_;
    const std::int64_t wasDue = loop_.dispatchedDue_;
    loop_.dispatching_ = true;
    loop_.dispatchedDue_ = tickDue;
    if (tick) tick();
    loop_.dispatching_ = wasDispatching;
    loop_.dispatchedDue_ = wasDue;
  }

  HeadlessLoop& loop_;
  std::function<void()> onTick_;
  std::uint64_t seq_;
  std::int64_t period_ = kNsPerMs;
  std::int64_t due_ = 0;
  bool running_ = false;
};

HeadlessLoop::HeadlessLoop() = default;
HeadlessLoop::~HeadlessLoop() = default;

std::unique_ptr<WindowTimer> HeadlessLoop::NewTimer(std::function<void()> onTick) {
  return std::make_unique<Timer>(*this, std::move(onTick));
}

int HeadlessLoop::Watch(int fd, std::function<void()> onReady) {
  const int id = nextWatchId_++;
  watched_[id] = Watched{fd, std::move(onReady)};
  return id;
}

void HeadlessLoop::Unwatch(int id) { watched_.erase(id); }

std::int64_t HeadlessLoop::NowNs() const {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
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
    for (pollfd& p : fds) p.revents = 0;
  }
}

HeadlessLoop::Timer* HeadlessLoop::NextDue(std::int64_t now) const {
  Timer* next = nullptr;
  for (Timer* t : timers_) {
    if (!t->running_ || t->due_ > now) continue;
    if (!next || t->due_ < next->due_ || (t->due_ == next->due_ && t->seq_ < next->seq_)) next = t;
  }
  return next;
}

void HeadlessLoop::Run() {
  quit_ = false;
  std::vector<pollfd> fds;
  std::vector<int> ids;
  while (!quit_) {
    std::int64_t deadline = -1;
    for (const Timer* t : timers_)
      if (t->running_ && (deadline < 0 || t->due_ < deadline)) deadline = t->due_;
    fds.clear();
    ids.clear();
    for (const auto& [id, w] : watched_) {
      fds.push_back(pollfd{w.fd, POLLIN, 0});
      ids.push_back(id);
    }
    Wait(fds, deadline);

    for (std::size_t i = 0; i < fds.size() && !quit_; ++i) {
      if (fds[i].revents == 0) continue;
      // The callback may unwatch any descriptor, this one included.
      auto it = watched_.find(ids[i]);
      if (it == watched_.end()) continue;
      std::function<void()> onReady = it->second.onReady;
      if (onReady) onReady();
    }
    // Every tick due by now, in due-time order; each tick moves its timer's
    // due time past now, so this ends.
    const std::int64_t now = NowNs();
    while (!quit_) {
      Timer* next = NextDue(now);
      if (!next) break;
      next->Tick(now);
    }
  }
}

}  // namespace platform::headless
