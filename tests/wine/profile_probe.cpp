// The profile functions through the Win32 backend's Profiles service, on the
// two INI files the program keeps next to its executable: a table of cases,
// each starting from given file bytes (or no file), running writes, deletes
// and reads, and comparing the values read and the file bytes left behind
// with what Wine gives. Every case is printed with its bytes, so the portable
// INI code can be held against the same table.
//
// The expectations are what Wine 8 gives. Where Windows itself is known or
// likely to differ, the case says so; those cases are reference only.
#include <windows.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/win32_files.h"
#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_text.h"
#include "tests/wine/profile_cases.h"

namespace {

using profile_cases::Case;
using profile_cases::Step;
using profile_cases::Cases;

std::string Escape(const std::string& bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    char buf[8];
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (c == '"') out += "\\\"";
    else if (c == '\\') out += "\\\\";
    else if (c >= 0x20 && c < 0x7F) out += static_cast<char>(c);
    else {
      std::snprintf(buf, sizeof buf, "\\x%02X\"\"", c);  // closes the escape, so a hex digit may follow
      out += buf;
    }
  }
  return out + "\"";
}

// Long values are shown by their length and ends.
std::string Show(const std::string& bytes) {
  if (bytes.size() <= 200) return Escape(bytes);
  return "<" + std::to_string(bytes.size()) + " bytes " + Escape(bytes.substr(0, 24)) + " ... " +
         Escape(bytes.substr(bytes.size() - 24)) + ">";
}

// Paths are UTF-8, as the backend hands them out.
std::wstring PathOf(const std::string& path) {
  return platform::win32::Widen(path, platform::win32::kUtf8CodePage);
}

std::optional<std::string> ReadAll(const std::string& path) {
  FILE* f = _wfopen(PathOf(path).c_str(), L"rb");
  if (!f) return std::nullopt;
  std::string data;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) data.append(buf, n);
  std::fclose(f);
  return data;
}

void WriteAll(const std::string& path, const std::string& data) {
  FILE* f = _wfopen(PathOf(path).c_str(), L"wb");
  if (!f) return;
  std::fwrite(data.data(), 1, data.size(), f);
  std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  const bool dump = argc > 1 && std::string(argv[1]) == "--dump";
  auto installed = platform::win32::InstallWin32Platform();
  platform::Profiles& profiles = platform::Files();
  const std::string folder = profiles.FilesFolder();
  std::printf("program folder %s\n", folder.c_str());
  std::printf("windows folder %s\ntemp folder %s\nsystem folder %s\n", profiles.WindowsFolder().c_str(),
              profiles.TempFolder().c_str(), profiles.SystemFolder().c_str());
  int failures = 0;
  int number = 0;
  for (const Case& c : Cases()) {
    ++number;
    const std::string path = folder + c.file;
    DeleteFileW(PathOf(path).c_str());
    if (c.initial) WriteAll(path, *c.initial);
    std::vector<std::string> reads;
    for (const Step& s : c.steps) {
      switch (s.kind) {
        // What is compared is the file and the reads, whatever a write returned.
        case Step::Write: profiles.WriteString(s.section, s.key, &s.value, path).IgnoreError(); break;
        case Step::Delete: profiles.WriteString(s.section, s.key, nullptr, path).IgnoreError(); break;
        case Step::ReadString: reads.push_back(profiles.ReadString(s.section, s.key, s.value, s.buffer, path)); break;
        case Step::ReadInt: reads.push_back(std::to_string(profiles.ReadInt(s.section, s.key, s.def, path))); break;
      }
    }
    const std::optional<std::string> after = ReadAll(path);
    const bool ok = reads == c.reads && after == c.after;
    if (!ok) ++failures;
    std::printf("case %d %s: %s\n", number, c.name, ok ? "ok" : "MISMATCH");
    std::printf("  file %s\n  before %s\n", c.file, c.initial ? Show(*c.initial).c_str() : "(none)");
    std::printf("  reads");
    for (const std::string& r : reads) std::printf(" %s", Show(r).c_str());
    std::printf("\n  after %s\n", after ? Show(*after).c_str() : "(none)");
    if (!ok || dump) {
      std::printf("  expected reads");
      for (const std::string& r : c.reads) std::printf(" %s", Show(r).c_str());
      std::printf("\n  expected after %s\n", c.after ? Show(*c.after).c_str() : "(none)");
    }
    DeleteFileW(PathOf(path).c_str());
  }
  // The tools' helpers: a path made absolute against the current folder, a
  // text written whole through a handle.
  {
    ++number;
    wchar_t here[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, here);
    const std::string expected = platform::win32::ToUtf8(here) + "\\sub\\x.ini";
    const std::string absolute = platform::win32::AbsolutePath("sub\\x.ini");
    const std::string path = folder + "written.txt";
    const std::string text(100000, 'w');
    HANDLE h = CreateFileW(PathOf(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    const bool wrote = h != INVALID_HANDLE_VALUE && platform::win32::WriteAll(h, text);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    const bool ok = absolute == expected && platform::win32::AbsolutePath("C:\\x") == "C:\\x" && wrote &&
                    ReadAll(path) == text;
    if (!ok) ++failures;
    std::printf("case %d the tools' path and output helpers: %s\n  absolute %s (expected %s)\n", number,
                ok ? "ok" : "MISMATCH", absolute.c_str(), expected.c_str());
    DeleteFileW(PathOf(path).c_str());
  }
  std::printf("%d of %d cases differ\n", failures, number);
  return failures == 0 ? 0 : 1;
}
