// The tool on Windows, on the Windows backend's own functions: the folder of
// the .exe (where modemswitch.exe keeps its files, found by the same call),
// vr.ini through the backend's profile calls (the same calls, paths and
// conversions as modemswitch.exe's), an exclusively opened lock file as the
// lock between tools, and modemswitch's state file, which it holds open with
// write access while it runs.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <thread>
#include <vector>

#include "modemswitch-request/request_system.h"
#include "platform/win32/win32_files.h"
#include "platform/win32/win32_lamp_state.h"
#include "platform/win32/win32_profiles.h"
#include "platform/win32/win32_status.h"
#include "platform/win32/win32_text.h"

namespace request_tool {

namespace {

// The tool's strings are UTF-8 (paths among them, as the backend takes them).
using platform::win32::FromUtf8;
using platform::win32::kAnsiCodePage;
using platform::win32::ToUtf8;
using platform::win32::Widen;
using platform::win32::Win32Error;
using platform::win32::WithBackslash;

// A lock file opened with no sharing at all and deleted when closed. Windows
// has no lock on a folder; a named mutex would be found by a name made from
// the folder's path, so two spellings of one folder (a short name, a mapped
// drive and its UNC path) would get two mutexes, and the Local\ names of
// different sessions (a scheduled task and the logged-in user) never meet.
// The lock file lives in the folder itself, so every tool that reaches the
// folder meets it, and the system closes it when the process ends, however
// it ends, so no stale lock is left behind.
const std::string kLockFileName = std::string(kRequestFileName) + ".lock";

class FileLock : public RequestSystem::Lock {
 public:
  explicit FileLock(HANDLE handle) : handle_(handle) {}
  ~FileLock() override { CloseHandle(handle_); }

 private:
  HANDLE handle_;
};

// Whether the folder takes a new file: a probe of its own name, created and
// deleted at once.
bool FolderTakesNewFile(const std::string& folder) {
  const std::wstring probe = FromUtf8(folder + kLockFileName + ".probe-" + std::to_string(GetCurrentProcessId()));
  HANDLE h = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

void WriteText(DWORD which, const std::string& text) { platform::win32::WriteText(GetStdHandle(which), text); }

class Win32System : public RequestSystem {
 public:
  // Where modemswitch.exe looks: the same function of the backend.
  std::string DefaultFolder() override {
    const std::string folder = platform::win32::ExeFolder();
    return folder.empty() ? ".\\" : folder;
  }

  std::string NormalizeFolder(const std::string& folder) override {
    const std::wstring w = FromUtf8(folder);
    DWORD n = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
    if (n == 0) return WithBackslash(folder);
    std::vector<wchar_t> full(n + 1);
    n = GetFullPathNameW(w.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0 || n >= full.size()) return WithBackslash(folder);
    return WithBackslash(ToUtf8(std::wstring(full.data(), n)));
  }

  bool DefaultFolderIsMadeByModemswitch() override { return false; }

  FolderKind LookAtFolder(const std::string& folder, platform::Status& why) override {
    const DWORD attributes = GetFileAttributesW(FromUtf8(folder).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return FolderKind::Missing;
      if (error == ERROR_DIRECTORY) return FolderKind::NotAFolder;
      why = Win32Error("GetFileAttributes " + folder, error);
      return FolderKind::NoAccess;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? FolderKind::Folder : FolderKind::NotAFolder;
  }

  LockAttempt TryLockFolder(const std::string& folder) override {
    LockAttempt attempt;
    const std::string path = folder + kLockFileName;
    const std::wstring wide = FromUtf8(path);
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      attempt.lock = std::make_unique<FileLock>(h);
      return attempt;
    }
    const DWORD error = GetLastError();
    switch (error) {
      case ERROR_SHARING_VIOLATION:  // open in another tool
      case ERROR_LOCK_VIOLATION:
        attempt.busy = true;
        return attempt;
      case ERROR_ACCESS_DENIED:
      case ERROR_FILE_NOT_FOUND:
        // The holder has just closed it and the system is deleting it: a
        // file with a delete pending refuses every open, and may be gone a
        // moment later, so a look for it no longer finds it. Taking that
        // for "no lock here" let a tool go on without the lock, beside
        // another that had it. Only a folder that refuses new files is a
        // lasting refusal; a lock file held or made read-only by something
        // else is waited for within the tool's patience.
        if (GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES || FolderTakesNewFile(folder)) {
          attempt.busy = true;
          return attempt;
        }
        break;
      default:
        break;
    }
    attempt.status = Win32Error("CreateFile " + path, error);
    return attempt;
  }

  FileLook LookAtFile(const std::string& path) override {
    FileLook look;
    const std::wstring w = FromUtf8(path);
    HANDLE h = INVALID_HANDLE_VALUE;
    DWORD error = 0;
    // modemswitch.exe may hold the file for a moment while it rewrites it.
    for (int attempt = 0; attempt < 50; ++attempt) {
      h = CreateFileW(w.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
      if (h != INVALID_HANDLE_VALUE) break;
      error = GetLastError();
      if (error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION) break;
      ::Sleep(20);
    }
    if (h == INVALID_HANDLE_VALUE) {
      look.kind = (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) ? FileLook::Kind::Missing
                                                                                   : FileLook::Kind::Unreadable;
      look.status = Win32Error("CreateFile " + path, error);
      return look;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) {
      look.kind = FileLook::Kind::Unreadable;
      look.status = Win32Error("GetFileInformationByHandle " + path, GetLastError());
      CloseHandle(h);
      return look;
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || GetFileType(h) != FILE_TYPE_DISK) {
      CloseHandle(h);
      look.kind = FileLook::Kind::NotAFile;
      return look;
    }
    char head[160];
    std::snprintf(head, sizeof head, "%lu:%lu:%lu:%lu:%lu:%lu:%lu\n", info.dwVolumeSerialNumber, info.nFileIndexHigh,
                  info.nFileIndexLow, info.nFileSizeHigh, info.nFileSizeLow, info.ftLastWriteTime.dwHighDateTime,
                  info.ftLastWriteTime.dwLowDateTime);
    look.identity = head;
    look.status = platform::win32::ReadWhole(h, path, look.identity);
    CloseHandle(h);
    look.kind = look.status.ok() ? FileLook::Kind::Readable : FileLook::Kind::Unreadable;
    return look;
  }

  // Through the backend's own profile calls, so that the tool and
  // modemswitch.exe read and write the file exactly alike.
  KeyState ReadRequest(const std::string& path) override {
    KeyState k;
    // A value cannot hold a line end, so this default means "no key".
    static const std::string kAbsent = "\n";
    const std::string text = profiles_.ReadString(kSection, kKey, kAbsent, 2048, path);
    k.present = text != kAbsent;
    if (k.present) k.text = ToUtf8(Widen(text, kAnsiCodePage));
    // Exactly as modemswitch.exe reads it.
    k.number = profiles_.ReadInt(kSection, kKey, 0, path);
    return k;
  }

  platform::Status WriteRequest(const std::string& path, const std::string* value) override {
    // The value is digits; in the file's code page all the same.
    return profiles_.WriteString(kSection, kKey, value, path);
  }

  bool IsMomentary(const platform::Status& status) override {
    // Another program holding the file for a moment: ERROR_SHARING_VIOLATION
    // or ERROR_LOCK_VIOLATION, or EBUSY from the C library.
    if (status.source() == platform::Status::Source::Windows)
      return status.code() == ERROR_SHARING_VIOLATION || status.code() == ERROR_LOCK_VIOLATION;
    return status.source() == platform::Status::Source::Errno && status.code() == EBUSY;
  }

  // The reader of the state file that every program of the project uses:
  // modemswitch holds it with write access and lets others only read it.
  platform::Status ReadLamp(const std::string& folder, LampLook& out) override {
    out = LampLook{};
    platform::LampState state;
    platform::Status read = platform::win32::ReadLampState(folder, state);
    if (!read.ok()) return read;
    out.running = state.running;
    out.on = state.on;
    out.since = state.since;
    return platform::Status::Ok();
  }

  void Sleep(std::chrono::milliseconds span) override { std::this_thread::sleep_for(span); }
  std::chrono::steady_clock::time_point Now() override { return std::chrono::steady_clock::now(); }

  void Out(const std::string& text) override { WriteText(STD_OUTPUT_HANDLE, text); }
  void Err(const std::string& text) override { WriteText(STD_ERROR_HANDLE, text); }

  bool Russian() override { return platform::win32::RussianUserInterface(); }

 private:
  platform::win32::Win32Profiles profiles_;
};

}  // namespace

std::unique_ptr<RequestSystem> MakeSystem() { return std::make_unique<Win32System>(); }

}  // namespace request_tool
