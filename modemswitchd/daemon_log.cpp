#include "modemswitchd/daemon_log.h"

#include "platform/posix/posix_error.h"
#include "platform/status_words.h"

namespace modemswitchd {

std::string DaemonLog::Cause(const platform::Status& status) const {
  return platform::CauseWords(status, russian_);
}

std::string DaemonLog::Cause(int err) const { return Cause(platform::PosixError("", err)); }

}  // namespace modemswitchd
