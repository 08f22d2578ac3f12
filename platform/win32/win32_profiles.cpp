#include "platform/win32/win32_profiles.h"

#include <windows.h>

#include <limits>
#include <vector>

namespace platform::win32 {

namespace {

std::string WithBackslash(std::string folder) {
  if (folder.empty() || folder.back() != '\\') folder += '\\';
  return folder;
}

// A folder function of the "fills a buffer, returns the length or the size
// needed" shape, retried once with the size it asks for.
template <class Call>
std::string FolderOf(Call call) {
  std::vector<char> buffer(MAX_PATH + 1);
  UINT n = call(buffer.data(), static_cast<UINT>(buffer.size()));
  if (n >= buffer.size()) {
    buffer.resize(n + 1);
    n = call(buffer.data(), static_cast<UINT>(buffer.size()));
    if (n >= buffer.size()) return {};
  }
  return std::string(buffer.data(), n);
}

// The one place where a GetLastError value becomes a Status, with the
// system's own words for it.
Status Win32Error(const std::string& context, DWORD err) {
  char* text = nullptr;
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, err, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string words = (n != 0 && text != nullptr) ? std::string(text, n) : "error " + std::to_string(err);
  if (text != nullptr) LocalFree(text);
  while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' ')) words.pop_back();
  return Status::Error(Status::Source::Windows, static_cast<int>(err), context, words);
}

}  // namespace

std::string Win32Profiles::FilesFolder() {
  std::vector<char> buffer(MAX_PATH + 1);
  for (;;) {
    const DWORD n = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) {
      std::string path(buffer.data(), n);
      const auto slash = path.find_last_of('\\');
      return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    }
    if (buffer.size() >= 32768) return {};
    buffer.resize(buffer.size() * 2);
  }
}

std::string Win32Profiles::WindowsFolder() {
  return WithBackslash(FolderOf([](char* b, UINT n) { return GetWindowsDirectoryA(b, n); }));
}

std::string Win32Profiles::TempFolder() {
  return WithBackslash(FolderOf([](char* b, UINT n) { return static_cast<UINT>(GetTempPathA(n, b)); }));
}

std::string Win32Profiles::SystemFolder() {
  return WithBackslash(FolderOf([](char* b, UINT n) { return GetSystemDirectoryA(b, n); }));
}

std::string Win32Profiles::ReadString(const std::string& section, const std::string& key, const std::string& def,
                                      std::size_t bufferSize, const std::string& file) {
  if (bufferSize == 0) return {};
  const DWORD size = bufferSize > std::numeric_limits<DWORD>::max() ? std::numeric_limits<DWORD>::max()
                                                                     : static_cast<DWORD>(bufferSize);
  std::vector<char> buffer(size, '\0');
  const DWORD n = GetPrivateProfileStringA(section.c_str(), key.c_str(), def.c_str(), buffer.data(), size, file.c_str());
  return std::string(buffer.data(), n < size ? n : size - 1);
}

int Win32Profiles::ReadInt(const std::string& section, const std::string& key, int def, const std::string& file) {
  return static_cast<int>(GetPrivateProfileIntA(section.c_str(), key.c_str(), def, file.c_str()));
}

Status Win32Profiles::WriteString(const std::string& section, const std::string& key, const std::string* value,
                                  const std::string& file) {
  if (WritePrivateProfileStringA(section.c_str(), key.c_str(), value ? value->c_str() : nullptr, file.c_str()))
    return Status::Ok();
  return Win32Error("write " + file, GetLastError());
}

}  // namespace platform::win32
