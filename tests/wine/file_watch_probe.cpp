// The Win32 loop's WatchFile, on its own: a folder with a Cyrillic name next
// to the .exe (UTF-8, as the backend takes every path), a loop with no timer
// at all, so that nothing but the folder's change notification can wake it,
// and a table of changes another thread makes as writers of vr.ini do. Each
// change must bring a call in which the file looks as the change left it;
// the other thread gives up after a generous deadline and ends the loop, so
// a watch that never fires fails on that deadline, not on a speed. The
// cases run one after the other on the same watch, so the watch must also
// arm itself again after each call, and then keep quiet while nothing
// changes.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "platform/win32/win32_files.h"
#include "platform/win32/win32_loop.h"
#include "platform/win32/win32_profiles.h"
#include "platform/win32/win32_text.h"

namespace {

using platform::win32::FromUtf8;

constexpr DWORD kDeadlineMs = 10000;

int failures = 0;

void Check(bool ok, const std::string& what) {
  std::printf("%s %s\n", ok ? "ok" : "FAIL", what.c_str());
  std::fflush(stdout);
  if (!ok) ++failures;
}

bool WriteWhole(const std::wstring& path, const std::string& content) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok = WriteFile(h, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
  CloseHandle(h);
  return ok && written == content.size();
}

// The file's content; nothing when it is not there. A file that cannot be
// read at the moment (its writer still has it) looks like no case's end.
std::optional<std::string> Content(const std::wstring& path) {
  const std::string unreadable = "(unreadable)";
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return std::nullopt;
    return unreadable;
  }
  std::string text;
  const bool read = platform::win32::ReadWhole(h, "vr.ini", text).ok();
  CloseHandle(h);
  if (!read) return unreadable;
  return text;
}

// Replaces to by from. The watch's own look may have the old file open for
// a moment, and a file that is open cannot be replaced on Windows: as a
// careful writer does, try again for a while.
bool Replace(const std::wstring& from, const std::wstring& to) {
  DWORD err = 0;
  for (int attempt = 0; attempt < 200; ++attempt) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    err = GetLastError();
    if (err != ERROR_ACCESS_DENIED && err != ERROR_SHARING_VIOLATION) break;
    Sleep(10);
  }
  std::printf("info MoveFileExW failed with %lu\n", err);
  return false;
}

struct Case {
  const char* what;
  // Makes the change; false when the system refused it (the case fails).
  std::function<bool()> change;
  // What the caller's own look must find afterwards (nothing: no file).
  std::optional<std::string> expect;
};

}  // namespace

int main() {
  const std::string folderUtf8 = platform::win32::ExeFolder() + "папка запросов\\";
  const std::wstring folder = FromUtf8(folderUtf8);
  const std::wstring side = FromUtf8(platform::win32::ExeFolder() + "рядом\\");
  CreateDirectoryW(folder.c_str(), nullptr);
  CreateDirectoryW(side.c_str(), nullptr);
  const std::wstring file = folder + L"vr.ini";
  const std::wstring temp = folder + L"vr.ini.tmp";
  const std::wstring outside = side + L"vr.ini";
  DeleteFileW(file.c_str());

  const Case cases[] = {
      {"a new file written in place", [&] { return WriteWhole(file, "[znah]\r\np1=1\r\n"); },
       std::string("[znah]\r\np1=1\r\n")},
      {"the file rewritten in place", [&] { return WriteWhole(file, "[znah]\r\n"); }, std::string("[znah]\r\n")},
      {"the file replaced by a rename", [&] { return WriteWhole(temp, "[znah]\r\np1=2\r\n") && Replace(temp, file); },
       std::string("[znah]\r\np1=2\r\n")},
      {"the file removed", [&] { return DeleteFileW(file.c_str()) != 0; }, std::nullopt},
      {"a file moved in from another folder",
       [&] { return WriteWhole(outside, "[znah]\r\np1=3\r\n") && Replace(outside, file); },
       std::string("[znah]\r\np1=3\r\n")},
  };

  platform::win32::Win32Loop loop;
  const Case* current = nullptr;
  bool seen = false;
  int calls = 0;
  int quietFrom = -1;  // the count of calls when the quiet time began
  // The caller's own look at its file, as modemswitch's request check does.
  auto watch = loop.WatchFile(folderUtf8, "vr.ini", [&] {
    ++calls;
    // Calls without end leave the loop no time for the other thread's
    // message: the call itself ends it.
    if (quietFrom >= 0 && calls - quietFrom >= 100) loop.Quit();
    if (current && !seen && Content(file) == current->expect) {
      seen = true;
      loop.Quit();
    }
  });
  Check(watch != nullptr, "WatchFile gives a watch on a folder with a Cyrillic name");
  const auto missing = loop.WatchFile(folderUtf8 + "нет такой\\", "vr.ini", [] {});
  Check(missing == nullptr, "WatchFile gives no watch on a folder that is not there");

  const DWORD loopThread = GetCurrentThreadId();
  for (const Case& c : cases) {
    if (!watch) break;
    current = &c;
    seen = false;
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> changed{false};
    std::atomic<bool> gaveUp{false};
    // The other thread changes the folder and, past the deadline, ends the
    // loop itself: the loop has no timer of its own to end it.
    std::thread writer([&] {
      changed = c.change();
      if (WaitForSingleObject(done, kDeadlineMs) != WAIT_OBJECT_0) {
        gaveUp = true;
        PostThreadMessageW(loopThread, WM_QUIT, 0, 0);
      }
    });
    const ULONGLONG started = GetTickCount64();
    loop.Run();
    const ULONGLONG took = GetTickCount64() - started;
    SetEvent(done);
    writer.join();
    CloseHandle(done);
    Check(changed && seen && !gaveUp,
          std::string(c.what) + ": the call came and the file looked as the change left it" +
              (changed ? "" : " (the change itself failed)") + (gaveUp ? " (nothing within 10 s)" : "") + ", " +
              std::to_string(took) + " ms");
  }
  std::printf("%d calls for %zu changes\n", calls, sizeof cases / sizeof cases[0]);

  // With no change, the watch stays quiet: one that was not armed again
  // after a call stays signalled and calls without end.
  if (watch) {
    current = nullptr;
    const int before = calls;
    quietFrom = calls;
    std::thread quiet([&] {
      Sleep(1500);
      PostThreadMessageW(loopThread, WM_QUIT, 0, 0);
    });
    loop.Run();
    quiet.join();
    Check(calls - before < 5,
          "no change in 1.5 s: " + std::to_string(calls - before) + " calls (a few late ones at most)");
  }

  watch.reset();
  DeleteFileW(file.c_str());
  DeleteFileW(temp.c_str());
  DeleteFileW(outside.c_str());
  RemoveDirectoryW(folder.c_str());
  RemoveDirectoryW(side.c_str());
  std::printf("%d checks failed\n", failures);
  return failures == 0 ? 0 : 1;
}
