#pragma once
// The lamp state file on Windows (format and rules: platform/lamp_state.h):
// the reader other programs use and the writer modemswitch.exe holds. Paths
// go to the system as wide characters, so any folder name works.

#include <string>

#include "platform/lamp_state.h"
#include "platform/platform.h"
#include "platform/status.h"

namespace platform::win32 {

// Reads folder + "lamp-state.txt" and whether modemswitch holds it. folder
// ends in a separator; the std::string form is UTF-8. A missing file (or
// folder) is not an error: out is "not running, off, no since"; an empty
// file (its writer has created it and not yet written) reads as off, no
// since. A file that
// cannot be opened or read, or holds no valid lamp line, is an error, and
// out is left alone.
Status ReadLampState(const std::string& folder, LampState& out);
Status ReadLampState(const std::wstring& folder, LampState& out);

// Whether a failed LampStateFile::Open (or publisher Open) failed because
// another process holds the file: another program runs on the same folder.
bool HeldByAnother(const Status& openStatus);

// The program that holds folder's state file, as its program line names it:
// "modemswitch" or "modemswitchd"; "modemswitch" for a file without the
// line; "" when the file cannot be read or names something else.
std::string HolderOf(const std::string& folder);

// Now as a since value: local time with its UTC offset.
std::string LocalTimeNow();

// The writer: the file open for reading and writing, shared for reading
// only, for as long as the object lives; the content is replaced in place.
class LampStateFile {
 public:
  LampStateFile() = default;
  ~LampStateFile();
  LampStateFile(const LampStateFile&) = delete;
  LampStateFile& operator=(const LampStateFile&) = delete;

  // Opens (creating it) folder + "lamp-state.txt". Fails with
  // ERROR_SHARING_VIOLATION when another modemswitch holds it; a reader's
  // open of a moment is waited out (a few seconds of tries).
  Status Open(const std::wstring& folder);
  bool IsOpen() const { return handle_ != nullptr; }
  // Writes text at the start of the file and ends the file there.
  Status Write(const std::string& text);
  void Close();
  // The text the file held when Open took hold of it ("" when unreadable).
  const std::string& TextAtOpen() const { return textAtOpen_; }

 private:
  void* handle_ = nullptr;  // HANDLE; null when closed
  std::wstring path_;
  std::string textAtOpen_;
};

// The publisher of modemswitch.exe and modemswitchd.exe: the writer above,
// held from Open to the end of the process, and reports through
// OutputDebugString.
class Win32LampStatePublisher : public LampStatePublisher {
 public:
  // program: the name of the file's program line; modemswitch.exe writes
  // none, as before the line existed, which readers take for modemswitch.
  explicit Win32LampStatePublisher(std::string program = {}) : program_(std::move(program)) {}

  // Takes hold of the file in folder. On failure nothing is held, and every
  // Publish returns this failure: the program runs on without publishing.
  Status Open(const std::wstring& folder);
  Status Open(const std::string& folder);  // UTF-8

  std::string LocalTimeNow() override;
  Status Publish(bool on, const std::string& since, const std::string& error) override;
  void Report(const std::string& message) override;
  bool OnAtLastRun() const override;

 private:
  std::string program_;
  LampStateFile file_;
  Status openStatus_ = Status::Error(Status::Source::Other, 0, kLampStateFileName, "not opened");
};

}  // namespace platform::win32
