#pragma once
// Reading a small file whole and replacing it safely on POSIX systems: the
// new content goes to a temporary file beside the old one, is flushed to
// disk and renamed over it, so that a crash or a power cut leaves either the
// old file or the new one, never a half-written or empty one.

#include <sys/stat.h>

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace platform::files {

struct LoadedFile {
  enum class Kind { Missing, Regular, Unusable };
  Kind kind = Kind::Missing;
  Status error;        // why the file is missing or unusable
  std::string content;
  std::string target;  // the file a replacement writes (symbolic links resolved)
  struct stat info {};
};

// Reads a whole file: appends the content of the open regular file fd, from
// its start, to out; at most limit bytes, so a longer file gives its first
// limit bytes. An interrupted read is tried again; a refused one gives
// "read <path>" with the system's cause, and out holds what came before it.
Status ReadWhole(int fd, const std::string& path, std::string& out,
                 std::size_t limit = std::numeric_limits<std::size_t>::max());

// Reads path whole. A path that is no regular file (a folder, a named pipe,
// a device) is unusable and is not opened in a blocking way. With
// resolveLink, a symbolic link is followed to the file it names, which is
// what a replacement then replaces; a dangling link is unusable.
LoadedFile LoadFile(const std::string& path, bool resolveLink);

// The calls whose order makes a replacement safe; tests put their own in to
// watch or break them.
struct FileCalls {
  int (*fsync)(int fd);
  int (*rename)(const char* from, const char* to);
};
const FileCalls& SystemFileCalls();

// Gives old.target the content. The temporary file ".ini-<pid>-<n>.tmp" in
// the same folder takes the old file's permission bits (and, where this
// process may, its owner), is flushed with fsync and renamed over the old
// file; the folder is flushed after. A file this process may not write
// (a read-only file in a writable folder) is refused with EACCES and left as
// it is, as Windows refuses to write a read-only file. When the folder takes
// no new file or refuses the rename (a sticky folder, a file owned by
// someone else) but the file itself is writable, it is rewritten in place,
// room for a longer content reserved first. No temporary file is left
// behind, whatever fails; on failure the old file is as it was and the
// result names the system's cause.
Status ReplaceFile(const LoadedFile& old, std::string_view content,
                   const FileCalls& calls = SystemFileCalls());

}  // namespace platform::files
