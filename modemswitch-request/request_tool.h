#pragma once
// modemswitch-request: asks a running modemswitch for a switching through
// its request file "vr.ini" (key "p1" of section "[znah]"), on demand waits
// until modemswitch has done it, and reads the lamp's state from the state
// file modemswitch keeps while it runs ("on", "off", "status").
//
// The logic is the same on Linux and Windows; what differs (where the files
// live, the lock, how the INI file is read and written, how text reaches
// the console) is behind RequestSystem. Every call of RequestSystem that
// touches the system reports its failure as a platform::Status with the
// system's own cause, and the tool names that cause to the user.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/status.h"

namespace request_tool {

// Exit codes; the manual page and the README list them.
enum ExitCode : int {
  kDone = 0,            // request written (or pending already); with --wait: the switching happened; status: on
  kInternalError = 1,   // something the tool did not expect
  kBadArguments = 2,    // unknown option, bad --value or --wait text
  kFolderMissing = 3,   // the folder does not exist or is no folder
  kNotWritable = 4,     // the request could not be written into the folder (or no lock could be had)
  kNotReadable = 5,     // the request file or the state file exists but cannot be read
  kNoAnswer = 6,        // --wait: modemswitch did not answer in time
  kLampOff = 7,         // status: the lamp is off
  kNotRunning = 8,      // status, on, off: modemswitch is not running
};

constexpr const char* kRequestFileName = "vr.ini";
constexpr const char* kSection = "znah";
constexpr const char* kKey = "p1";

// ---- the command line -----------------------------------------------------------

struct Options {
  enum class Action { Request, Help, Version, Where };
  enum class Verb { Toggle, On, Off, Status };
  Action action = Action::Request;
  Verb verb = Verb::Toggle;
  int value = 1;
  std::optional<std::string> folder;  // --folder, as given
  std::optional<std::chrono::milliseconds> wait;
  std::string waitText;  // --wait as the user typed it, for the messages
};

struct ParsedArguments {
  bool ok = false;
  Options options;
  std::string error;  // when !ok: what is wrong, a whole sentence in the chosen language
};

// A whole decimal number from 1 to 2147483647, digits only.
std::optional<int> ParseRequestValue(const std::string& text);
// A number of seconds above 0 and at most one day: "5", "0.5", "2.25", and
// with a decimal comma as a Russian user types it, "2,5". Digits beyond the
// millisecond count for nothing.
std::optional<std::chrono::milliseconds> ParseWaitSeconds(const std::string& text);

// The help text, made from the same table of options the parser reads.
std::string HelpText(bool russian);

ParsedArguments ParseArguments(const std::vector<std::string>& args, bool russian);

// ---- what the tool needs of the system ----------------------------------------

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

// Runs the tool with the arguments after the program name; returns the
// exit code.
int Run(const std::vector<std::string>& args, RequestSystem& system);

// The system of the machine the tool runs on.
std::unique_ptr<RequestSystem> MakeSystem();

}  // namespace request_tool
