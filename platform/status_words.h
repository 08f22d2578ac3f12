#pragma once
// The cause of a failure as the programs tell it to a user: one place for the
// words, so that the request tool and the service say the same thing.

#include <string>

#include "platform/status.h"

namespace platform {

// The cause in the user's language: in Russian the project's own words for
// the common errno values and for the faults of the data (the wrong kind of
// file, content that is not valid); otherwise the system's own text (which
// Windows already gives in the user's language), or the backend's English
// one for a fault of the data. Empty for success.
std::string CauseWords(const Status& status, bool russian);

}  // namespace platform
