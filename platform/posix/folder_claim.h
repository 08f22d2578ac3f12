#pragma once
// The claim on a files folder at start-up on POSIX, for the window program
// and the service (the steps: platform/common/folder_claim.h).

#include <string>

#include "platform/common/folder_claim.h"
#include "platform/common/messages.h"
#include "platform/posix/lamp_state_file.h"
#include "platform/status.h"

namespace platform::posix {

using platform::Claimant;
using platform::FolderClaim;

FolderClaim ClaimFilesFolder(PosixLampStatePublisher& lampState, const std::string& folder);

// The sentence for a folder held by another program, with {folder} to fill
// in: Russian for the window's message box, English for standard error,
// the log's language for the service.
Text FolderHeldText(Claimant claimant, const std::string& holder);

}  // namespace platform::posix
