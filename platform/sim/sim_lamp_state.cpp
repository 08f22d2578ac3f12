#include "platform/sim/sim_lamp_state.h"

#include <cerrno>

#include "platform/lamp_state.h"

namespace platform::sim {

std::string SimLampState::LocalTimeNow() {
  // Whole seconds of the virtual clock after 18:30:00 on one day; the tests
  // run for minutes, not days.
  const std::int64_t s = 18 * 3600 + 30 * 60 + loop_.NowMs() / 1000;
  return FormatLocalTime(2026, 12, 16 + static_cast<int>(s / 86400), static_cast<int>(s / 3600 % 24),
                         static_cast<int>(s / 60 % 60), static_cast<int>(s % 60), 3 * 3600);
}

Status SimLampState::Publish(bool on, const std::string& since, const std::string& error) {
  publications_.push_back({loop_.NowMs(), on, since, error});
  if (failWrites_) {
    return Status::Error(Status::Source::Errno, ENOSPC, "write lamp-state.txt", "No space left on device");
  }
  current_ = publications_.back();
  haveCurrent_ = true;
  return Status::Ok();
}

const SimLampState::Publication* SimLampState::Current() const { return haveCurrent_ ? &current_ : nullptr; }

}  // namespace platform::sim
