#include "platform/win32/win32_profiles.h"

#include <windows.h>

#include <limits>
#include <vector>

#include "platform/win32/win32_status.h"
#include "platform/win32/win32_text.h"

namespace platform::win32 {

// Why the wide functions with the ANSI code page, and not the ANSI functions
// with a short (8.3) name of the folder: the ANSI profile functions are the
// wide ones behind a conversion of every argument with the ANSI code page,
// so converting section, key and value the same way here gives the files
// the same bytes on every Windows (on a Russian one the code page 1251 text
// of the programs, unchanged; a file with the UTF-16LE mark stays UTF-16LE),
// while the path no longer goes through that code page at all. Short names
// can be switched off per volume and do not exist on many network shares,
// so they would fix some folders only.

namespace {

std::wstring PathOf(const std::string& file) { return Widen(file, kUtf8CodePage); }
std::wstring Ansi(const std::string& text) { return Widen(text, kAnsiCodePage); }

// A folder function of the "fills a buffer, returns the length or the size
// needed" shape, retried once with the size it asks for.
template <class Call>
std::string FolderOf(Call call) {
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  UINT n = call(buffer.data(), static_cast<UINT>(buffer.size()));
  if (n >= buffer.size()) {
    buffer.resize(n + 1);
    n = call(buffer.data(), static_cast<UINT>(buffer.size()));
    if (n >= buffer.size()) return {};
  }
  return Narrow(std::wstring(buffer.data(), n), kUtf8CodePage);
}

}  // namespace

std::string WithBackslash(std::string folder) {
  if (folder.empty() || (folder.back() != '\\' && folder.back() != '/')) folder += '\\';
  return folder;
}

std::string ExeFolder() {
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) {
      const std::wstring path(buffer.data(), n);
      const auto slash = path.find_last_of(L'\\');
      return slash == std::wstring::npos ? std::string() : Narrow(path.substr(0, slash + 1), kUtf8CodePage);
    }
    if (buffer.size() >= 32768) return {};
    buffer.resize(buffer.size() * 2);
  }
}

std::string Win32Profiles::FilesFolder() { return filesFolder_.empty() ? ExeFolder() : filesFolder_; }

std::string Win32Profiles::WindowsFolder() {
  return WithBackslash(FolderOf([](wchar_t* b, UINT n) { return GetWindowsDirectoryW(b, n); }));
}

std::string Win32Profiles::TempFolder() {
  return WithBackslash(FolderOf([](wchar_t* b, UINT n) { return static_cast<UINT>(GetTempPathW(n, b)); }));
}

std::string Win32Profiles::SystemFolder() {
  return WithBackslash(FolderOf([](wchar_t* b, UINT n) { return GetSystemDirectoryW(b, n); }));
}

std::string Win32Profiles::ReadString(const std::string& section, const std::string& key, const std::string& def,
                                      std::size_t bufferSize, const std::string& file) {
  if (bufferSize == 0) return {};
  const DWORD size = bufferSize > std::numeric_limits<DWORD>::max() ? std::numeric_limits<DWORD>::max()
                                                                     : static_cast<DWORD>(bufferSize);
  std::vector<wchar_t> buffer(size, L'\0');
  const DWORD n = GetPrivateProfileStringW(Ansi(section).c_str(), Ansi(key).c_str(), Ansi(def).c_str(), buffer.data(),
                                           size, PathOf(file).c_str());
  std::string text = Narrow(std::wstring(buffer.data(), n < size ? n : size - 1), kAnsiCodePage);
  // As with a buffer of that many bytes (a double-byte code page gives more
  // bytes than characters).
  if (text.size() > size - 1) text.resize(size - 1);
  return text;
}

int Win32Profiles::ReadInt(const std::string& section, const std::string& key, int def, const std::string& file) {
  return static_cast<int>(
      GetPrivateProfileIntW(Ansi(section).c_str(), Ansi(key).c_str(), def, PathOf(file).c_str()));
}

Status Win32Profiles::WriteString(const std::string& section, const std::string& key, const std::string* value,
                                  const std::string& file) {
  const std::wstring wideValue = value ? Ansi(*value) : std::wstring();
  if (WritePrivateProfileStringW(Ansi(section).c_str(), Ansi(key).c_str(), value ? wideValue.c_str() : nullptr,
                                 PathOf(file).c_str()))
    return Status::Ok();
  return Win32Error("WritePrivateProfileString " + file, GetLastError());
}

}  // namespace platform::win32
