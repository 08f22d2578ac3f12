#pragma once
// The one place where the POSIX backend turns an errno into a Status: what
// was being done, the error number and the system's own words for it.

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/status.h"

namespace platform {

// err 0 (a call that failed without setting errno) is reported as EIO.
inline Status PosixError(const std::string& context, int err) {
  if (err == 0) err = EIO;
  char buffer[256];
  // The GNU strerror_r returns its text, which need not be in buffer.
  const char* text = ::strerror_r(err, buffer, sizeof buffer);
  return Status::Error(Status::Source::Errno, err, context, text);
}

}  // namespace platform
