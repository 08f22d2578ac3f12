#pragma once
// Records each step of a restart request with its virtual time.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform::sim {

class SimRestart : public Restart {
 public:
  explicit SimRestart(const EventLoop& clock) : clock_(clock) {}
  bool SetPrivilegeState(const std::string& privilege, bool on) override {
    steps.push_back({clock_.NowMs(), privilege + (on ? " on" : " off")});
    return privilegeGranted;
  }
  void RequestRestart(unsigned flags) override {
    steps.push_back({clock_.NowMs(), "restart " + std::to_string(flags)});
  }

  struct Step {
    std::int64_t timeMs;
    std::string what;  // "SeShutdownPrivilege on", "restart 2", ...
  };
  std::vector<Step> steps;
  bool privilegeGranted = true;

 private:
  const EventLoop& clock_;
};

}  // namespace platform::sim
