#pragma once
// The lamp state file on Linux (format and rules: platform/lamp_state.h):
// the reader other programs use and the writer modemswitch holds.

#include <string>

#include "platform/lamp_state.h"
#include "platform/platform.h"
#include "platform/status.h"

namespace platform::posix {

// Reads folder + "lamp-state.txt" (folder ends in "/") and whether its
// writer holds it. A missing file is not an error: out is "not running,
// off, no since". An empty file (its writer has created it and not yet
// written) reads as off, no since. A file that is not a regular file, cannot be opened or
// read, or holds no valid lamp line is an error, and out is left alone.
Status ReadLampState(const std::string& folder, LampState& out);

// Now as a since value: local time with its UTC offset.
std::string LocalTimeNow();

// The writer: opens (creating it, mode 0644 less the umask) and locks the
// file for as long as the object lives, and replaces its content in place
// through the one descriptor (never by a rename, which would lose the lock).
class LampStateFile {
 public:
  LampStateFile() = default;
  ~LampStateFile();
  LampStateFile(const LampStateFile&) = delete;
  LampStateFile& operator=(const LampStateFile&) = delete;

  // Opens and locks folder + "lamp-state.txt". Fails when it cannot be
  // opened, is not a regular file, or another writer (another modemswitch
  // on the same folder) still holds it after about a second of tries; that
  // failure's code is EWOULDBLOCK. Readers never stand in the way.
  Status Open(const std::string& folder);
  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Path() const { return path_; }

  // Writes text at the start of the file and cuts the file to its length.
  // The length never changes during the copy: a reader between the steps
  // sees the old or the new state followed by lines it skips, never the new
  // text's start with the old one's tail (its error line) or the new text
  // cut at the old length.
  Status Write(const std::string& text);

  // Lets the file go (the lock with it); the content stays as last written.
  void Close();

 private:
  int fd_ = -1;
  std::string path_;
  std::size_t length_ = 0;  // of the file, as last written
};

// Whether a failed LampStateFile::Open (or publisher Open) failed because
// another process holds the file: another program runs on the same folder.
bool HeldByAnother(const Status& openStatus);

// The program that holds folder's state file, as its program line names it:
// "modemswitch" or "modemswitchd"; "modemswitch" for a file without the line
// (written before the line existed, or by modemswitch on Windows); "" when
// the file cannot be read or names something else.
std::string HolderOf(const std::string& folder);

// The publisher of modemswitch and modemswitchd: the writer above, held from
// Open to the end of the process, and reports on standard error (the journal
// keeps it for a program started by the session or by systemd).
class PosixLampStatePublisher : public LampStatePublisher {
 public:
  // program: the name the file's program line gives and reports start with.
  explicit PosixLampStatePublisher(std::string program = "modemswitch") : program_(std::move(program)) {}

  // Takes hold of the file in folder. On failure nothing is held, and every
  // Publish returns this failure: the program runs on without publishing,
  // unless HeldByAnother(failure) tells it to end.
  Status Open(const std::string& folder);

  std::string LocalTimeNow() override;
  Status Publish(bool on, const std::string& since, const std::string& error) override;
  void Report(const std::string& message) override;

 private:
  std::string program_;
  LampStateFile file_;
  Status openStatus_ = Status::Error(Status::Source::Other, 0, kLampStateFileName, "not opened");
};

}  // namespace platform::posix
