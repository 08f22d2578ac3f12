#pragma once
// The deterministic event loop: a virtual clock that only moves when a test
// advances it. Advance(ms) fires every tick that falls due on the way, in
// due-time order and, for equal due times, in timer creation order; "now" is
// the tick's due time while it runs. Ticks are drift-free: each is due one
// period after the previous due time.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform::sim {

class SimLoop : public EventLoop {
 public:
  SimLoop();
  ~SimLoop() override;

  // Run() calls the script (a test's user session) and returns when it is
  // done or Quit() was called.
  void Run() override;
  void Quit() override { quit_ = true; }
  std::unique_ptr<WindowTimer> NewTimer(std::function<void()> onTick) override;
  std::int64_t NowMs() const override { return now_; }
  // Watches are recorded; a test says when a file changed (ReportChange).
  std::unique_ptr<FileWatch> WatchFile(const std::string& folder, const std::string& name,
                                       std::function<void()> onChange) override;

  // A change of folder + name as the system would report it: every watch
  // on that file is called now, at the current virtual time. Returns how
  // many were.
  int ReportChange(const std::string& folder, const std::string& name);
  int LiveWatches() const { return static_cast<int>(watches_.size()); }
  // Loops without change notifications (a network share, a backend that
  // has none): WatchFile gives null.
  bool reportsChanges = true;

  void Advance(std::int64_t ms);
  void AdvanceTo(std::int64_t timeMs);

  std::function<void()> script;
  bool QuitRequested() const { return quit_; }
  int LiveTimers() const { return static_cast<int>(timers_.size()); }
  int RunningTimers() const;
  std::int64_t TicksFired() const { return ticksFired_; }

 private:
  class SimTimer;
  friend class SimTimer;
  class SimWatch;
  friend class SimWatch;
  std::vector<SimTimer*> timers_;
  std::vector<SimWatch*> watches_;
  std::int64_t now_ = 0;
  std::uint64_t nextSeq_ = 0;
  std::int64_t ticksFired_ = 0;
  bool quit_ = false;
};

}  // namespace platform::sim
