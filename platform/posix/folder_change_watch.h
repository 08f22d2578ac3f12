#pragma once
// A watch on one file of a folder through inotify, for the event loops that
// wait on file descriptors (the FLTK loop, the service's loop): they wait on
// Fd() and call Drain() when it is readable.
//
// The folder is watched, not the file: a careful writer replaces the file by
// a rename, so the file itself is no steady thing to watch. Every event of the
// kinds asked for that names the file, and an overflow of the event queue,
// count as a change; events for the other files of the folder are read and
// dropped.

#include <memory>
#include <string>

namespace platform::posix {

// The kinds of change a watch is told of; a mask of them is handed to Open.
enum FolderChanges : unsigned {
  kFileWritten = 1u << 0,     // written, or closed after writing
  kFileReplaced = 1u << 1,    // created, or moved there (a rename over it)
  kFileRemoved = 1u << 2,     // deleted, or moved away
  kFileAttributes = 1u << 3,  // its mode, owner or times changed
  // The folder itself removed or moved away: Gone() turns true. Without it
  // only the end of the watch (the folder deleted) is seen.
  kFolderItself = 1u << 4,
  // What a reader of a file that is rewritten in place or replaced wants.
  kFileChanges = kFileWritten | kFileReplaced,
};

class FolderChangeWatch {
 public:
  // Null when inotify refuses (no such folder, no more watches).
  static std::unique_ptr<FolderChangeWatch> Open(const std::string& folder, const std::string& name,
                                                 unsigned changes = kFileChanges);
  ~FolderChangeWatch();
  FolderChangeWatch(const FolderChangeWatch&) = delete;
  FolderChangeWatch& operator=(const FolderChangeWatch&) = delete;

  int Fd() const { return fd_; }
  // Reads every event waiting, so a burst gives one answer: true when one
  // of them may concern the file.
  bool Drain();
  // The folder went away (removed, unmounted, or moved when kFolderItself
  // was asked for): no event of it comes any more.
  bool Gone() const { return gone_; }

 private:
  FolderChangeWatch(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  int fd_;
  std::string name_;
  bool gone_ = false;
};

}  // namespace platform::posix
