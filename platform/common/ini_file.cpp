// Placeholder until the INI code lands.
#include "platform/common/ini_file.h"
namespace platform::ini {
std::optional<std::string> FindValue(std::string_view, std::string_view, std::string_view) { return std::nullopt; }
std::string UpdateContent(std::string_view content, std::string_view, std::string_view, const std::string*) { return std::string(content); }
int ParseProfileInt(std::string_view) { return 0; }
std::string ReadString(const std::string&, std::string_view, std::string_view, const std::string& def, std::size_t) { return def; }
int ReadInt(const std::string&, std::string_view, std::string_view, int def) { return def; }
void WriteString(const std::string&, std::string_view, std::string_view, const std::string*) {}
}
