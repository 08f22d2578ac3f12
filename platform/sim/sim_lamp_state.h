#pragma once
// The published lamp state on the deterministic platform: every publication
// and report recorded with its virtual time, and a switch that makes the
// writes fail as a full disk would.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sim/sim_loop.h"

namespace platform::sim {

class SimLampState : public LampStatePublisher {
 public:
  explicit SimLampState(SimLoop& loop) : loop_(loop) {}

  struct Publication {
    std::int64_t timeMs;
    bool on;
    std::string since;
    std::string error;
  };

  // The virtual clock as local time: 2026-12-16T18:30:00+03:00 at 0 ms.
  std::string LocalTimeNow() override;
  Status Publish(bool on, const std::string& since, const std::string& error) override;
  void Report(const std::string& message) override { reports_.push_back(message); }
  bool OnAtLastRun() const override { return onAtLastRun_; }
  // What the file held before this run, as a test sets it up.
  void SetOnAtLastRun(bool on) { onAtLastRun_ = on; }

  // Every publication tried, the failed ones too.
  const std::vector<Publication>& Publications() const { return publications_; }
  const std::vector<std::string>& Reports() const { return reports_; }
  // The last publication that was written.
  const Publication* Current() const;
  void FailWrites(bool fail) { failWrites_ = fail; }
  // Forgets the recorded publications and reports (the current state
  // stays), so that a run of days on the virtual clock holds no history.
  void ClearRecords() {
    publications_.clear();
    reports_.clear();
  }

 private:
  SimLoop& loop_;
  bool failWrites_ = false;
  bool onAtLastRun_ = false;
  std::vector<Publication> publications_;
  std::vector<std::string> reports_;
  Publication current_{};
  bool haveCurrent_ = false;
};

}  // namespace platform::sim
