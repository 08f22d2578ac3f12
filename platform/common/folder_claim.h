#pragma once
// The claim on a files folder at start-up, the same for the window program
// and the service on every system: only one program runs on one folder,
// and the hold on the lamp state file says which one does. Each system
// holds the file its own way (platform/posix/folder_claim.h,
// platform/win32/win32_folder_claim.h); the steps are these.
//
// Claiming holds the state file and writes "off, since now" at once, so that
// a program started a moment later learns who holds the folder. When
// another program holds it, nothing is written, and the sentence to show
// names the holder as the holder's own state file names it.

#include <string>

#include "platform/status.h"

namespace platform {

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

// The claim through a system's publisher (Open(folder) and the lamp state
// publisher's calls), that system's test for a file another process holds
// and its reader of the holder's name.
template <class Publisher>
FolderClaim ClaimFolderWith(Publisher& lampState, const std::string& folder, bool (*heldByAnother)(const Status&),
                            std::string (*holderOf)(const std::string&)) {
  FolderClaim claim;
  claim.status = lampState.Open(folder);
  if (heldByAnother(claim.status)) {
    claim.outcome = FolderClaim::Outcome::HeldByAnother;
    claim.holder = holderOf(folder);
    return claim;
  }
  if (!claim.status.ok()) return claim;
  claim.outcome = FolderClaim::Outcome::Held;
  // A failure is reported by the next publication, once.
  lampState.Publish(false, lampState.LocalTimeNow(), "").IgnoreError();
  return claim;
}

}  // namespace platform
