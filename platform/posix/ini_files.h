#pragma once
// INI files on disk for the POSIX backend: the profile functions' read and
// write on real files, on the text format of platform/common/ini_file.h and
// the safe replacement of platform/posix/file_replacement.h.

#include <string>
#include <string_view>

#include "platform/common/ini_file.h"
#include "platform/posix/file_replacement.h"
#include "platform/status.h"

namespace platform::ini {

// A path that cannot be read as a regular file (missing, a directory, no
// permission) reads as a missing file.

// The value, else def; as through a C buffer of bufferSize bytes: cut before
// its first NUL byte and to at most bufferSize - 1 characters.
std::string ReadString(const std::string& path, std::string_view section, std::string_view key,
                       const std::string& def, std::size_t bufferSize);
// The key's text as ParseProfileInt reads it; def only when the file, section
// or key is missing (an empty value reads 0).
int ReadInt(const std::string& path, std::string_view section, std::string_view key, int def);
// Never leaves a half-written file (files::ReplaceFile). A write that would
// not change the bytes leaves the file alone; a removal from a missing file
// creates nothing. A failure leaves the old file as it was and returns the
// system's cause: what was being done, errno and its text.
Status WriteString(const std::string& path, std::string_view section, std::string_view key,
                   const std::string* value, const files::FileCalls& calls = files::SystemFileCalls());

}  // namespace platform::ini
