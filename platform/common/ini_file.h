#pragma once
// INI (profile) files in the format of the Windows profile functions, read and
// written by portable code on real files.

#include <optional>
#include <string>
#include <string_view>

namespace platform::ini {

// ---- on the text of a file -------------------------------------------------

// The value of key in section, or nothing when the section or key is missing.
std::optional<std::string> FindValue(std::string_view content, std::string_view section,
                                     std::string_view key);
// The content with key in section set to value (null: the key removed).
std::string UpdateContent(std::string_view content, std::string_view section, std::string_view key,
                          const std::string* value);
// The leading decimal number after an optional sign: "12abc" 12, "abc" 0.
int ParseProfileInt(std::string_view text);

// ---- on files ----------------------------------------------------------------

std::string ReadString(const std::string& path, std::string_view section, std::string_view key,
                       const std::string& def, std::size_t bufferSize);
int ReadInt(const std::string& path, std::string_view section, std::string_view key, int def);
// Never leaves a half-written file: the new content goes to a temporary file
// in the same folder that is renamed over the old one. Failures are silent.
void WriteString(const std::string& path, std::string_view section, std::string_view key,
                 const std::string* value);

}  // namespace platform::ini
