#pragma once
// The one place where the POSIX backend turns an errno into a Status: what
// was being done, the error number and the system's own words for it.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/status.h"

namespace platform {

namespace posix_detail {

// strerror_r comes in two kinds: the XSI one (musl, the BSDs, glibc without
// _GNU_SOURCE) fills the buffer and returns 0 or an error number; the GNU one
// returns its text, which need not be in the buffer. One overload takes each.
inline const char* ErrorText(int xsiResult, const char* buffer, int err, char* spare, std::size_t spareSize) {
  if (xsiResult == 0) return buffer;
  std::snprintf(spare, spareSize, "error %d", err);
  return spare;
}
inline const char* ErrorText(const char* gnuText, const char*, int, char*, std::size_t) { return gnuText; }

}  // namespace posix_detail

// err 0 (a call that failed without setting errno) is reported as EIO.
inline Status PosixError(const std::string& context, int err) {
  if (err == 0) err = EIO;
  char buffer[256] = "";
  char spare[32];
  const char* text =
      posix_detail::ErrorText(::strerror_r(err, buffer, sizeof buffer), buffer, err, spare, sizeof spare);
  return Status::Error(Status::Source::Errno, err, context, text);
}

}  // namespace platform
