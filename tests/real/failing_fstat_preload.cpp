// Loaded into modemswitch-request with LD_PRELOAD by request_tool_test.cpp:
// fstat() of the request file vr.ini fails with EIO, as on a failing disk
// or a network file system that lost its server, so that the tool's answer
// to that can be tested on an ordinary file. Every other file is fstat'ed
// as ever.

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

struct stat;
struct stat64;

namespace {

bool IsRequestFile(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[4096];
  const ssize_t n = ::readlink(link, target, sizeof target - 1);
  if (n <= 0) return false;
  target[n] = '\0';
  const char* name = std::strrchr(target, '/');
  return name != nullptr && std::strcmp(name, "/vr.ini") == 0;
}

// EIO for the request file, else the C library's own call of that name.
template <class Stat>
int Look(const char* name, int fd, Stat* st) {
  if (IsRequestFile(fd)) {
    errno = EIO;
    return -1;
  }
  using Real = int (*)(int, Stat*);
  return reinterpret_cast<Real>(::dlsym(RTLD_NEXT, name))(fd, st);
}

}  // namespace

extern "C" int fstat(int fd, struct stat* st) { return Look("fstat", fd, st); }
extern "C" int fstat64(int fd, struct stat64* st) { return Look("fstat64", fd, st); }
