#include "platform/win32/win32_lamp_state.h"

#include <windows.h>

#include "platform/win32/win32_files.h"
#include "platform/win32/win32_status.h"
#include "platform/win32/win32_text.h"

namespace platform::win32 {

namespace {

// The file is two short lines; anything much longer is not ours.
constexpr std::size_t kMaxText = 4096;

// How long the writer tries again while the file is in use (a reader that
// looks, or another modemswitch that is just ending), and how often.
constexpr ULONGLONG kOpenPatienceMs = 5000;
constexpr DWORD kOpenRetryMs = 2;

// An empty folder gets no separator, which leaves the bare file name, relative to the current
// folder. Widening the name char by char suits only ASCII.
std::wstring PathIn(const std::wstring& folder) {
  std::wstring path = folder;
  if (!path.empty() && path.back() != L'\\' && path.back() != L'/') path += L'\\';
  const std::string name = kLampStateFileName;
  return path + std::wstring(name.begin(), name.end());
}

}  // namespace

Status ReadLampState(const std::string& folder, LampState& out) { return ReadLampState(FromUtf8(folder), out); }

Status ReadLampState(const std::wstring& folder, LampState& out) {
  const std::wstring path = PathIn(folder);
  const std::string where = ToUtf8(path);
  // Sharing writing too: modemswitch holds write access, so this open fails
  // exactly while it runs.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  bool running = false;
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD err = GetLastError();
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) {
      out = LampState{};
      return Status::Ok();
    }
    if (err != ERROR_SHARING_VIOLATION) return Win32Error("open " + where, err);
    running = true;
    // Running: read it beside the writer.
    h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return Win32Error("open " + where, GetLastError());
  }
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    return Status::Invalid(Status::Fault::NotAFile, "open " + where, "not a file");
  }
  std::string text;
  const Status read = ReadWhole(h, where, text, kMaxText);
  CloseHandle(h);
  if (!read.ok()) return read;
  // Empty: the writer has just created it and not yet written (or never
  // got further, as for "/ih"): off, since unknown.
  const std::optional<LampState> parsed = text.empty() ? std::optional<LampState>(LampState{}) : ParseLampState(text);
  if (!parsed) return Status::Invalid(Status::Fault::BadContent, "read " + where, "no valid lamp line");
  out = *parsed;
  out.running = running;
  return Status::Ok();
}

bool HeldByAnother(const Status& openStatus) {
  return !openStatus.ok() && openStatus.source() == Status::Source::Windows &&
         openStatus.code() == ERROR_SHARING_VIOLATION;
}

std::string HolderOf(const std::string& folder) {
  LampState state;
  if (!ReadLampState(folder, state).ok()) return "";
  if (state.program.empty() || state.program == "modemswitch") return "modemswitch";
  return state.program == "modemswitchd" ? state.program : "";
}

// Both times come from one reading of the clock, so their difference is the offset alone. FILETIME
// counts units of 100 ns: local 15:00 against UTC 12:00 is 108000000000 ticks, or 10800 seconds.
// If the conversion fails, UTC is used with offset 0.
std::string LocalTimeNow() {
  SYSTEMTIME utc{};
  GetSystemTime(&utc);
  SYSTEMTIME local{};
  if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) local = utc;
  FILETIME fu{}, fl{};
  SystemTimeToFileTime(&utc, &fu);
  SystemTimeToFileTime(&local, &fl);
  const auto ticks = [](const FILETIME& f) {
    return static_cast<long long>((static_cast<unsigned long long>(f.dwHighDateTime) << 32) | f.dwLowDateTime);
  };
  const long offsetSeconds = static_cast<long>((ticks(fl) - ticks(fu)) / 10000000LL);
  return FormatLocalTime(local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond,
                         offsetSeconds);
}

LampStateFile::~LampStateFile() { Close(); }

Status LampStateFile::Open(const std::wstring& folder) {
  Close();
  path_ = PathIn(folder);
  // A reader has the file open for a moment to tell whether it is held, and
  // this open fails with a sharing violation meanwhile, as it does while
  // another modemswitch holds it: readers in a tight loop must not keep the
  // start from holding it, so a sharing violation is tried again for a
  // while before it counts as another modemswitch.
  const ULONGLONG giveUp = GetTickCount64() + kOpenPatienceMs;
  HANDLE h = INVALID_HANDLE_VALUE;
  for (;;) {
    h = CreateFileW(path_.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION || GetTickCount64() >= giveUp) break;
    Sleep(kOpenRetryMs);
  }
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD err = GetLastError();
    return Win32Error("open " + ToUtf8(path_) + (err == ERROR_SHARING_VIOLATION ? " (held by another modemswitch)" : ""),
                      err);
  }
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    return Status::Invalid(Status::Fault::NotAFile, "open " + ToUtf8(path_), "not a file");
  }
  handle_ = h;
  // What the last run left, read before anything is written.
  textAtOpen_.clear();
  char buffer[4096];
  DWORD got = 0;
  if (ReadFile(h, buffer, sizeof buffer, &got, nullptr)) textAtOpen_.assign(buffer, got);
  return Status::Ok();
}

Status LampStateFile::Write(const std::string& text) {
  if (!handle_) return Win32Error("write " + ToUtf8(path_), ERROR_INVALID_HANDLE);
  HANDLE h = static_cast<HANDLE>(handle_);
  if (SetFilePointer(h, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
    const DWORD err = GetLastError();
    if (err != NO_ERROR) return Win32Error("seek " + ToUtf8(path_), err);
  }
  DWORD written = 0;
  if (!WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr))
    return Win32Error("write " + ToUtf8(path_), GetLastError());
  if (written != text.size()) return Win32Error("write " + ToUtf8(path_), ERROR_WRITE_FAULT);
  if (!SetEndOfFile(h)) return Win32Error("truncate " + ToUtf8(path_), GetLastError());
  // On the disk before the call returns: "[start] state=last" reads it after
  // a power cut.
  if (!FlushFileBuffers(h)) return Win32Error("flush " + ToUtf8(path_), GetLastError());
  return Status::Ok();
}

void LampStateFile::Close() {
  if (handle_) CloseHandle(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
}

bool Win32LampStatePublisher::OnAtLastRun() const {
  if (!file_.IsOpen()) return false;
  const std::optional<LampState> last = ParseLampState(file_.TextAtOpen());
  return last && last->on;
}

Status Win32LampStatePublisher::Open(const std::wstring& folder) {
  openStatus_ = file_.Open(folder);
  return openStatus_;
}

Status Win32LampStatePublisher::Open(const std::string& folder) { return Open(FromUtf8(folder)); }

// Without the qualifier the method would call itself.
std::string Win32LampStatePublisher::LocalTimeNow() { return win32::LocalTimeNow(); }

Status Win32LampStatePublisher::Publish(bool on, const std::string& since, const std::string& error) {
  if (!file_.IsOpen()) return openStatus_;
  return file_.Write(FormatLampState(on, since, true, program_, error));
}

void Win32LampStatePublisher::Report(const std::string& message) {
  OutputDebugStringW(FromUtf8("modemswitch: " + message + "\n").c_str());
}

}  // namespace platform::win32
