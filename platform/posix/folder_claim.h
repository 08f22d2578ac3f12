#pragma once
// The claim on a files folder at start-up, the same for the window program
// and the service: only one program runs on one folder, and the hold on the
// lamp state file says which one does.
//
// Claiming holds the state file and writes "off, since now" at once, so that
// a program started a moment later learns who holds the folder. When
// another program holds it, nothing is written, and the sentence to show
// names the holder as the holder's own state file names it.

#include <string>

#include "platform/common/messages.h"
#include "platform/posix/lamp_state_file.h"
#include "platform/status.h"

namespace platform::posix {

// Who claims: what the sentence says of the program that gives way.
enum class Claimant { Window, Service };

struct FolderClaim {
  enum class Outcome {
    Held,           // this process holds the folder and has said "off"
    HeldByAnother,  // another program runs on it: end without writing
    NotHeld,        // the file cannot be held (status): run on without it
  };
  Outcome outcome = Outcome::NotHeld;
  Status status;  // NotHeld: why
  // HeldByAnother: "modemswitch", "modemswitchd", or "" when unknown.
  std::string holder;
};

FolderClaim ClaimFilesFolder(PosixLampStatePublisher& lampState, const std::string& folder);

// The sentence for a folder held by another program, with {folder} to fill
// in: Russian for the window's message box, English for standard error,
// the log's language for the service.
Text FolderHeldText(Claimant claimant, const std::string& holder);

}  // namespace platform::posix
