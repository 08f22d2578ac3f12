#pragma once
// What the request tool needs of the system. The logic is the same on Linux
// and Windows; what differs (where the files live, the lock, how the INI
// file is read and written, how text reaches the console, which failures
// pass in a moment) is behind RequestSystem. Every call that touches the
// system reports its failure as a platform::Status with the system's own
// cause, and the tool names that cause to the user.

#include <chrono>
#include <memory>
#include <string>

#include "platform/status.h"

namespace request_tool {

constexpr const char* kRequestFileName = "vr.ini";
constexpr const char* kSection = "znah";
constexpr const char* kKey = "p1";

struct FileLook {
  enum class Kind { Missing, Readable, Unreadable, NotAFile };
  Kind kind = Kind::Missing;
  // For a readable file: what would change with any rewrite of it (its
  // identity and times as the system reports them, and its bytes).
  std::string identity;
  platform::Status status;  // Unreadable: why
};

struct KeyState {
  bool present = false;
  std::string text;  // the value's text
  int number = 0;    // the value as modemswitch reads it
};

// The lamp as modemswitch's state file shows it.
struct LampLook {
  bool running = false;  // modemswitch holds the file
  bool on = false;       // the lamp, as last written (while not running: the last known state)
  std::string since;     // when it last changed, as written ("" when unknown)
};

class RequestSystem {
 public:
  virtual ~RequestSystem() = default;

  // The folder of modemswitch's files by the program's own rule, ending in
  // the path separator.
  virtual std::string DefaultFolder() = 0;
  // A folder given on the command line, made absolute, ending in the
  // separator.
  virtual std::string NormalizeFolder(const std::string& folder) = 0;
  // The default folder's rule creates it at modemswitch's first start
  // (the packaged Linux build); for the message when it is missing.
  virtual bool DefaultFolderIsMadeByModemswitch() = 0;

  // Missing and NotAFolder are certain; NoAccess: the system would not say
  // (the status tells why, e.g. a parent folder this user may not enter).
  enum class FolderKind { Folder, Missing, NotAFolder, NoAccess };
  virtual FolderKind LookAtFolder(const std::string& folder, platform::Status& why) = 0;

  // Mutual exclusion between tools working on the same folder, held while
  // the object lives.
  class Lock {
   public:
    virtual ~Lock() = default;
  };
  struct LockAttempt {
    std::unique_ptr<Lock> lock;  // set: held
    bool busy = false;           // another tool holds it: try again
    platform::Status status;     // neither: why no lock can be had here
  };
  // One try, never waits; the tool waits between tries with Sleep.
  virtual LockAttempt TryLockFolder(const std::string& folder) = 0;

  virtual FileLook LookAtFile(const std::string& path) = 0;
  // Key "p1" of "[znah]" as modemswitch reads it.
  virtual KeyState ReadRequest(const std::string& path) = 0;
  // Writes the key (null: removes it) the way the system's INI code does.
  virtual platform::Status WriteRequest(const std::string& path, const std::string* value) = 0;
  // Whether a failed write failed only because another program holds the
  // file for a moment, so that the same write soon succeeds.
  virtual bool IsMomentary(const platform::Status& status) = 0;

  // modemswitch's state file in folder: a missing file is "not running".
  virtual platform::Status ReadLamp(const std::string& folder, LampLook& out) = 0;

  virtual void Sleep(std::chrono::milliseconds span) = 0;
  virtual std::chrono::steady_clock::time_point Now() = 0;

  // Text in UTF-8, to standard output or to standard error.
  virtual void Out(const std::string& text) = 0;
  virtual void Err(const std::string& text) = 0;
  // The messages' language: Russian, else English.
  virtual bool Russian() = 0;
};

// The system of the machine the tool runs on.
std::unique_ptr<RequestSystem> MakeSystem();

}  // namespace request_tool
