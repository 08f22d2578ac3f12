// lamp-state.txt next to itself, as another Windows program sees it.
//
//   lamp_state_probe
//     reads it by the readers' rule and prints one line: "running on
//     <since>", "not running off <since>", ..., or "error <cause>" (exit
//     code 1).
//   lamp_state_probe --hold <ms> <program>
//     opens it as a reader does to tell whether it is held (read access,
//     shared for reading only, so that a writer's open fails meanwhile) and
//     says "holding"; waits for a new process named <program> to start, keeps
//     the file open <ms> longer, so that the start of that program meets the
//     reader, then closes it and says "released". Exit code 1 when the file
//     cannot be opened or no such process starts within a minute.

#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "platform/win32/win32_lamp_state.h"
#include "platform/win32/win32_profiles.h"
#include "platform/win32/win32_text.h"

namespace {

// The ids of the running processes named program.
std::set<DWORD> ProcessesNamed(const std::wstring& program) {
  std::set<DWORD> ids;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return ids;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
    if (lstrcmpiW(entry.szExeFile, program.c_str()) == 0) ids.insert(entry.th32ProcessID);
  CloseHandle(snapshot);
  return ids;
}

int Hold(DWORD ms, const std::wstring& program) {
  const std::set<DWORD> before = ProcessesNamed(program);
  const std::wstring path = platform::win32::FromUtf8(platform::win32::ExeFolder()) + L"lamp-state.txt";
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    std::printf("error open %lu\n", GetLastError());
    return 1;
  }
  std::printf("holding\n");
  std::fflush(stdout);
  bool started = false;
  for (const ULONGLONG giveUp = GetTickCount64() + 60000; !started && GetTickCount64() < giveUp;) {
    for (DWORD id : ProcessesNamed(program)) started = started || before.count(id) == 0;
    if (!started) Sleep(5);
  }
  std::printf(started ? "started\n" : "no new process\n");
  std::fflush(stdout);
  if (started) Sleep(ms);
  CloseHandle(h);
  std::printf("released\n");
  std::fflush(stdout);
  return started ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--hold")
    return Hold(static_cast<DWORD>(std::atol(argv[2])), platform::win32::FromUtf8(argv[3]));
  platform::LampState state;
  const platform::Status status = platform::win32::ReadLampState(platform::win32::ExeFolder(), state);
  if (!status.ok()) {
    std::printf("error %s\n", status.ToString().c_str());
    return 1;
  }
  std::printf("%s %s %s\n", state.running ? "running" : "not running", state.on ? "on" : "off",
              state.since.c_str());
  return 0;
}
