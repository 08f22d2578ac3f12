#pragma once
// Text between the backend's narrow strings and the wide-character API. The
// programs' texts cross the platform interfaces in code page 1251 and are
// shown through the wide functions, so Russian reads correctly whatever the
// ANSI code page of the Windows it runs on; file and folder names travel as
// UTF-8, so that any name survives; what the ANSI functions would have
// converted with the system's code page is converted with that code page.

#include <string>

namespace platform::win32 {

// Code pages (the values of Windows' own constants).
constexpr unsigned kTextCodePage = 1251;   // the programs' texts
constexpr unsigned kUtf8CodePage = 65001;  // CP_UTF8: file and folder names, system messages
constexpr unsigned kAnsiCodePage = 0;      // CP_ACP: what the ANSI functions use

std::wstring Widen(const std::string& text, unsigned codePage = kTextCodePage);
// Characters outside a single- or double-byte code page become "?".
std::string Narrow(const std::wstring& wide, unsigned codePage = kTextCodePage);

// The same for UTF-8, the form of file and folder names and system messages.
inline std::wstring FromUtf8(const std::string& utf8) { return Widen(utf8, kUtf8CodePage); }
inline std::string ToUtf8(const std::wstring& wide) { return Narrow(wide, kUtf8CodePage); }

// Whether the user's interface language is Russian: the choice of the
// tools' and the service's messages (the window program is Russian always).
bool RussianUserInterface();

}  // namespace platform::win32
