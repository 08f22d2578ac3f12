#include "platform/win32/win32_status.h"

#include <windows.h>

#include "platform/win32/win32_text.h"

namespace platform::win32 {

std::string SystemMessage(unsigned long error) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring w = n != 0 && text != nullptr ? std::wstring(text, n) : std::wstring();
  if (text != nullptr) LocalFree(text);
  while (!w.empty() && (w.back() == L'\n' || w.back() == L'\r' || w.back() == L' ' || w.back() == L'.')) w.pop_back();
  return w.empty() ? "error " + std::to_string(error) : Narrow(w, kUtf8CodePage);
}

Status Win32Error(const std::string& context, unsigned long error) {
  return Status::Error(Status::Source::Windows, static_cast<int>(error), context, SystemMessage(error));
}

}  // namespace platform::win32
