#include "platform/sim/sim_loop.h"

#include <algorithm>

namespace platform::sim {

class SimLoop::SimTimer : public WindowTimer {
 public:
  SimTimer(SimLoop& loop, std::function<void()> onTick)
      : loop_(loop), onTick_(std::move(onTick)), seq_(loop.nextSeq_++) {
    loop_.timers_.push_back(this);
  }
  ~SimTimer() override { std::erase(loop_.timers_, this); }

  void Start(int periodMs) override {
    period_ = periodMs > 0 ? periodMs : 1;
    due_ = loop_.now_ + period_;
    running_ = true;
  }
  void Stop() override { running_ = false; }
  bool IsRunning() const override { return running_; }

  SimLoop& loop_;
  std::function<void()> onTick_;
  std::uint64_t seq_;
  std::int64_t period_ = 0;
  std::int64_t due_ = 0;
  bool running_ = false;
};

SimLoop::SimLoop() = default;
SimLoop::~SimLoop() = default;

void SimLoop::Run() {
  quit_ = false;
  if (script) script();
}

std::unique_ptr<WindowTimer> SimLoop::NewTimer(std::function<void()> onTick) {
  return std::make_unique<SimTimer>(*this, std::move(onTick));
}

int SimLoop::RunningTimers() const {
  return static_cast<int>(std::count_if(timers_.begin(), timers_.end(), [](SimTimer* t) { return t->running_; }));
}

void SimLoop::Advance(std::int64_t ms) { AdvanceTo(now_ + ms); }

void SimLoop::AdvanceTo(std::int64_t timeMs) {
  for (;;) {
    SimTimer* next = nullptr;
    for (SimTimer* t : timers_) {
      if (!t->running_ || t->due_ > timeMs) continue;
      if (!next || t->due_ < next->due_ || (t->due_ == next->due_ && t->seq_ < next->seq_)) next = t;
    }
    if (!next) break;
    now_ = std::max(now_, next->due_);
    next->due_ += next->period_;
    ++ticksFired_;
    // The callback may stop or destroy any timer, this one included.
    std::function<void()> tick = next->onTick_;
    tick();
  }
  now_ = std::max(now_, timeMs);
}

class SimLoop::SimWatch : public FileWatch {
 public:
  SimWatch(SimLoop& loop, std::string path, std::function<void()> onChange)
      : loop_(loop), path_(std::move(path)), onChange_(std::move(onChange)) {
    loop_.watches_.push_back(this);
  }
  ~SimWatch() override { loop_.watches_.erase(std::find(loop_.watches_.begin(), loop_.watches_.end(), this)); }

  SimLoop& loop_;
  std::string path_;
  std::function<void()> onChange_;
};

std::unique_ptr<FileWatch> SimLoop::WatchFile(const std::string& folder, const std::string& name,
                                              std::function<void()> onChange) {
  if (!reportsChanges) return nullptr;
  return std::make_unique<SimWatch>(*this, folder + name, std::move(onChange));
}

int SimLoop::ReportChange(const std::string& folder, const std::string& name) {
  // A copy: a callback may end a watch.
  std::vector<SimWatch*> called;
  for (SimWatch* w : watches_)
    if (w->path_ == folder + name) called.push_back(w);
  int count = 0;
  for (SimWatch* w : called) {
    if (std::find(watches_.begin(), watches_.end(), w) == watches_.end()) continue;
    std::function<void()> onChange = w->onChange_;
    if (onChange) onChange();
    ++count;
  }
  return count;
}

}  // namespace platform::sim
