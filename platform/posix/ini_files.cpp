// The profile read and write on real files: the text format on top of the
// POSIX file replacement.
#include "platform/posix/ini_files.h"

#include <new>
#include <optional>

#include "platform/posix/posix_error.h"

namespace platform::ini {

using files::LoadedFile;

std::string ReadString(const std::string& path, std::string_view section, std::string_view key,
                       const std::string& def, std::size_t bufferSize) {
  try {
    const LoadedFile file = files::LoadFile(path, false);
    if (file.kind == LoadedFile::Kind::Regular) {
      const std::optional<std::string> v = FindValue(file.content, section, key);
      if (v) return CutToBuffer(*v, bufferSize);
    }
  } catch (const std::bad_alloc&) {
    // A file too large for memory reads as a missing one.
  }
  return CutToBuffer(def, bufferSize);
}

int ReadInt(const std::string& path, std::string_view section, std::string_view key, int def) {
  try {
    const LoadedFile file = files::LoadFile(path, false);
    if (file.kind != LoadedFile::Kind::Regular) return def;
    const std::optional<std::string> v = FindValue(file.content, section, key);
    return v ? ParseProfileInt(*v) : def;
  } catch (const std::bad_alloc&) {
    return def;  // a file too large for memory reads as a missing one
  }
}

Status WriteString(const std::string& path, std::string_view section, std::string_view key,
                   const std::string* value, const files::FileCalls& calls) {
  try {
    const LoadedFile file = files::LoadFile(path, true);
    if (file.kind == LoadedFile::Kind::Unusable) return file.error;
    const bool exists = file.kind == LoadedFile::Kind::Regular;
    if (!exists && value == nullptr) return Status::Ok();
    const std::string updated = UpdateContent(file.content, section, key, value);
    if (exists && updated == file.content) return Status::Ok();
    if (!exists && updated.empty()) return Status::Ok();
    return files::ReplaceFile(file, updated, calls);
  } catch (const std::bad_alloc&) {
    return PosixError("update " + path, ENOMEM);  // the old file is untouched
  }
}

}  // namespace platform::ini
