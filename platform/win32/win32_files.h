#pragma once
// Reading a small file whole on Windows: the one loop of ReadFile calls that
// every whole-file read of the backend and of the tools goes through, shaped
// as its POSIX counterpart (platform::files::ReadWhole); and the tools' two
// helpers for paths and output, as platform/posix has them
// (files_folder.h's AbsolutePath, write_all.h).

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace platform::win32 {

// Appends the content of the open file handle (a HANDLE with read access),
// from its start, to out; at most limit bytes, so a longer file gives its
// first limit bytes. Each read names its offset, so the handle's own file
// pointer does not matter. A refused read gives "read <path>" with the
// system's cause, and out holds what came before it.
Status ReadWhole(void* handle, const std::string& path, std::string& out,
                 std::size_t limit = std::numeric_limits<std::size_t>::max());

// A path given on the command line, made absolute against the current
// folder (GetFullPathNameW), in UTF-8; as it is when the system cannot.
std::string AbsolutePath(const std::string& path);

// Writes every byte of text to the open handle (a file or a pipe: standard
// output, standard error), going on after a short write. Returns whether all
// of it went out; a handle that takes nothing more ends it early.
bool WriteAll(void* handle, std::string_view text);

// A change notification on the folder (UTF-8; "" is the current one) for
// the changes a file watch looks for: a file made, removed or renamed, its
// content or size changed. The HANDLE, or null when the folder gives none;
// closed with FindCloseChangeNotification.
void* OpenFolderChanges(const std::string& folder);

// Writes UTF-8 text to a standard handle: to a console as Unicode
// (WriteConsoleW), which it shows whatever its code page; redirected to a
// file or a pipe as the UTF-8 bytes (WriteAll). A missing handle takes
// nothing.
void WriteText(void* handle, const std::string& text);

}  // namespace platform::win32
