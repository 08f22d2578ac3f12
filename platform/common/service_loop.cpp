#include "platform/service_loop.h"

#include <algorithm>

namespace platform {

namespace {
constexpr std::int64_t kNsPerMs = 1000000;
}  // namespace

// A timer or an alarm: something due at a time of the clock.
class ServiceLoop::Scheduled {
 public:
  Scheduled(ServiceLoop& loop) : loop_(loop), seq_(loop.nextSeq_++) { loop_.scheduled_.push_back(this); }
  virtual ~Scheduled() { std::erase(loop_.scheduled_, this); }
  Scheduled(const Scheduled&) = delete;
  Scheduled& operator=(const Scheduled&) = delete;
  // Runs what is due at or before now; moves due_ past now or disarms.
  virtual void Fire(std::int64_t now) = 0;

  ServiceLoop& loop_;
  std::uint64_t seq_;
  std::int64_t due_ = 0;
  bool armed_ = false;
  // The round of dispatch an alarm last ran in: one set again from its own
  // call to a time already passed runs in the next round, after a look at
  // the watched objects, never in a loop of its own.
  std::uint64_t firedRound_ = 0;
  bool oncePerRound_ = false;
};

class ServiceLoop::Timer : public WindowTimer, public Scheduled {
 public:
  Timer(ServiceLoop& loop, std::function<void()> onTick) : Scheduled(loop), onTick_(std::move(onTick)) {}

  void Start(int periodMs) override {
    period_ = static_cast<std::int64_t>(std::max(periodMs, 1)) * kNsPerMs;
    due_ = FirstDue(loop_.NowNs(), period_, loop_.dispatched_);
    armed_ = true;
  }
  void Stop() override { armed_ = false; }
  bool IsRunning() const override { return armed_; }

  void Fire(std::int64_t now) override {
    const GridStep<std::int64_t> step = StepAt(due_, now, period_);
    due_ = step.nextDue;
    // The callback may stop, restart or destroy this timer.
    std::function<void()> tick = onTick_;
    DispatchScope<std::int64_t> scope(loop_.dispatched_, step.tickDue);
    if (tick) tick();
  }

 private:
  std::function<void()> onTick_;
  std::int64_t period_ = kNsPerMs;
};

class ServiceLoop::OneShot : public Alarm, public Scheduled {
 public:
  OneShot(ServiceLoop& loop, std::function<void()> onDue) : Scheduled(loop), onDue_(std::move(onDue)) {
    oncePerRound_ = true;
  }

  void Set(std::chrono::steady_clock::time_point due) override {
    due_ = std::chrono::duration_cast<std::chrono::nanoseconds>(due.time_since_epoch()).count();
    armed_ = true;
  }
  void Cancel() override { armed_ = false; }

  void Fire(std::int64_t) override {
    armed_ = false;
    // The callback may set this alarm again or destroy it.
    std::function<void()> onDue = onDue_;
    if (onDue) onDue();
  }

 private:
  std::function<void()> onDue_;
};

ServiceLoop::ServiceLoop() = default;
ServiceLoop::~ServiceLoop() = default;

std::unique_ptr<WindowTimer> ServiceLoop::NewTimer(std::function<void()> onTick) {
  return std::make_unique<Timer>(*this, std::move(onTick));
}

std::unique_ptr<Alarm> ServiceLoop::NewAlarm(std::function<void()> onDue) {
  return std::make_unique<OneShot>(*this, std::move(onDue));
}

int ServiceLoop::Watch(Waitable what, unsigned events, std::function<void(unsigned)> onReady) {
  const int id = nextWatchId_++;
  watched_[id] = Watched{what, events, std::move(onReady)};
  return id;
}

int ServiceLoop::Watch(Waitable what, std::function<void()> onReady) {
  return Watch(what, kReadable, [onReady = std::move(onReady)](unsigned) {
    if (onReady) onReady();
  });
}

void ServiceLoop::SetEvents(int id, unsigned events) {
  auto it = watched_.find(id);
  if (it != watched_.end()) it->second.events = events;
}

void ServiceLoop::Unwatch(int id) { watched_.erase(id); }

ServiceLoop::Scheduled* ServiceLoop::NextDue(std::int64_t now) const {
  Scheduled* next = nullptr;
  for (Scheduled* s : scheduled_) {
    if (!s->armed_ || s->due_ > now || (s->oncePerRound_ && s->firedRound_ == round_)) continue;
    if (!next || s->due_ < next->due_ || (s->due_ == next->due_ && s->seq_ < next->seq_)) next = s;
  }
  return next;
}

void ServiceLoop::Run() {
  quit_ = false;
  std::vector<Waiting> objects;
  std::vector<int> ids;
  while (!quit_) {
    if (beforeWait_) {
      std::function<void()> call = beforeWait_;
      call();
      if (quit_) break;
    }
    std::int64_t deadline = -1;
    for (const Scheduled* s : scheduled_)
      if (s->armed_ && (deadline < 0 || s->due_ < deadline)) deadline = s->due_;
    objects.clear();
    ids.clear();
    for (const auto& [id, w] : watched_) {
      objects.push_back(Waiting{w.what, w.events});
      ids.push_back(id);
    }
    const Status waited = WaitFor(objects, deadline);
    if (!waited.ok() && waitFailed_) {
      std::function<void(const Status&)> call = waitFailed_;
      call(waited);
    }

    for (std::size_t i = 0; i < objects.size() && !quit_; ++i) {
      if (objects[i].ready == 0) continue;
      // The callback may unwatch any object, this one included.
      auto it = watched_.find(ids[i]);
      if (it == watched_.end()) continue;
      std::function<void(unsigned)> onReady = it->second.onReady;
      if (onReady) onReady(objects[i].ready);
    }
    // Everything due by now, in due-time order; each call moves its due
    // time past now or disarms it, so this ends.
    const std::int64_t now = NowNs();
    ++round_;
    while (!quit_) {
      Scheduled* next = NextDue(now);
      if (!next) break;
      next->firedRound_ = round_;
      next->Fire(now);
    }
  }
}

}  // namespace platform
