// Loaded into modemswitch-request with LD_PRELOAD by request_tool_test.cpp:
// flock() answers as on a file system without locks (some network and FUSE
// file systems), so that the tool's answer to that can be tested on an
// ordinary folder.

#include <cerrno>

extern "C" int flock(int, int) {
  errno = ENOLCK;
  return -1;
}
