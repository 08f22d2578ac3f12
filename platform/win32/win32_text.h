#pragma once
// Texts cross the platform interfaces in code page 1251 and are shown through
// the wide-character API, so Russian reads correctly whatever the ANSI code
// page of the Windows it runs on.

#include <string>

namespace platform::win32 {

std::wstring Widen(const std::string& cp1251);
// Characters outside the code page become "?".
std::string Narrow(const std::wstring& wide);

}  // namespace platform::win32
