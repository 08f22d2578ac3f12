#pragma once
// Writing a whole text to a descriptor (standard output, standard error),
// for the programs without a window.

#include <string_view>

namespace platform::posix {

// Writes every byte, going on after a signal and a short write; a
// descriptor that takes nothing more (a closed pipe) ends it early, without
// a signal when SIGPIPE is ignored. Returns whether all of it went out.
bool WriteAll(int fd, std::string_view text);

}  // namespace platform::posix
