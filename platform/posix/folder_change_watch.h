#pragma once
// A watch on one file of a folder through inotify, for the event loops that
// wait on file descriptors (the FLTK loop, the service's poll loop): they
// wait on Fd() and call Drain() when it is readable.
//
// The folder is watched, not the file: a careful writer replaces the file by
// a rename, so the file itself is no steady thing to watch. Every event that
// names the file (written, closed after writing, moved there, created) and
// an overflow of the event queue count as a change; events for the other
// files of the folder are read and dropped.

#include <memory>
#include <string>

namespace platform::posix {

class FolderChangeWatch {
 public:
  // Null when inotify refuses (no such folder, no more watches).
  static std::unique_ptr<FolderChangeWatch> Open(const std::string& folder, const std::string& name);
  ~FolderChangeWatch();
  FolderChangeWatch(const FolderChangeWatch&) = delete;
  FolderChangeWatch& operator=(const FolderChangeWatch&) = delete;

  int Fd() const { return fd_; }
  // Reads every event waiting, so a burst gives one answer: true when one
  // of them may concern the file.
  bool Drain();
  // The folder went away (removed, unmounted): no event comes any more.
  bool Gone() const { return gone_; }

 private:
  FolderChangeWatch(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  int fd_;
  std::string name_;
  bool gone_ = false;
};

}  // namespace platform::posix
