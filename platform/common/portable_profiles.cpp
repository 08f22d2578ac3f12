#include "platform/common/portable_profiles.h"

#include "platform/common/ini_file.h"

namespace platform {

std::string PortableProfiles::ReadString(const std::string& section, const std::string& key,
                                         const std::string& def, std::size_t bufferSize,
                                         const std::string& file) {
  return ini::ReadString(file, section, key, def, bufferSize);
}

int PortableProfiles::ReadInt(const std::string& section, const std::string& key, int def,
                              const std::string& file) {
  return ini::ReadInt(file, section, key, def);
}

Status PortableProfiles::WriteString(const std::string& section, const std::string& key,
                                     const std::string* value, const std::string& file) {
  return ini::WriteString(file, section, key, value);
}

}  // namespace platform
