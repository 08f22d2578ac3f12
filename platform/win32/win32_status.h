#pragma once
// The one place where a GetLastError value becomes a platform::Status, with
// the system's own words for it (in the user's language, UTF-8).

#include <string>

#include "platform/status.h"

namespace platform::win32 {

// FormatMessage's text for the error, without the final full stop and line
// end; "error N" for a code the system has no text for.
std::string SystemMessage(unsigned long error);

Status Win32Error(const std::string& context, unsigned long error);

}  // namespace platform::win32
