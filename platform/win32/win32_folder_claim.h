#pragma once
// The claim on a files folder at start-up on Windows, for the window
// program and the service, as on Linux (platform/posix/folder_claim.h):
// only one program runs on one folder, and the hold on the lamp state file
// says which one does. Claiming holds the file and writes "off, since now"
// at once; when another program holds it, nothing is written, and the
// sentence names the holder as the holder's own state file names it, with
// the Windows commands that stop it.

#include <string>

#include "platform/common/messages.h"
#include "platform/status.h"
#include "platform/win32/win32_lamp_state.h"

namespace platform::win32 {

// Who claims: what the sentence says of the program that gives way.
enum class Claimant { Window, Service };

struct FolderClaim {
  enum class Outcome {
    Held,           // this process holds the folder and has said "off"
    HeldByAnother,  // another program runs on it: end without writing
    NotHeld,        // the file cannot be held (status): run on without it
  };
  Outcome outcome = Outcome::NotHeld;
  Status status;       // NotHeld: why
  std::string holder;  // HeldByAnother: "modemswitch", "modemswitchd", or ""
};

// folder in UTF-8.
FolderClaim ClaimFilesFolder(Win32LampStatePublisher& lampState, const std::string& folder);

// The sentence for a folder held by another program, with {folder} to fill
// in: Russian for the window's message box, English for standard error,
// the log's language for the service.
Text FolderHeldText(Claimant claimant, const std::string& holder);

}  // namespace platform::win32
