#include "modemswitchd/daemon_log.h"

#include "platform/status_words.h"
#ifdef _WIN32
#include "platform/win32/win32_status.h"
#else
#include "platform/posix/posix_error.h"
#endif

namespace modemswitchd {

std::string DaemonLog::Cause(const platform::Status& status) const {
  return platform::CauseWords(status, russian_);
}

std::string DaemonLog::Cause(int err) const {
#ifdef _WIN32
  return Cause(platform::win32::Win32Error("", static_cast<unsigned long>(err)));
#else
  return Cause(platform::PosixError("", err));
#endif
}

}  // namespace modemswitchd
