#pragma once
// The claim on a files folder at start-up on Windows, for the window
// program and the service, as on Linux (the steps:
// platform/common/folder_claim.h); the sentences name the Windows commands
// that stop the holder.

#include <string>

#include "platform/common/folder_claim.h"
#include "platform/common/messages.h"
#include "platform/status.h"
#include "platform/win32/win32_lamp_state.h"

namespace platform::win32 {

using platform::Claimant;
using platform::FolderClaim;

// folder in UTF-8.
FolderClaim ClaimFilesFolder(Win32LampStatePublisher& lampState, const std::string& folder);

// The sentence for a folder held by another program, with {folder} to fill
// in: Russian for the window's message box, English for standard error,
// the log's language for the service.
Text FolderHeldText(Claimant claimant, const std::string& holder);

}  // namespace platform::win32
