// The watch on one file of a folder, on a real folder: what wakes a reader
// of "vr.ini" or of the state file, and what does not. inotify queues an
// event before the system call that caused it returns, so each Drain() sees
// the events of the calls made before it.

#include "platform/posix/folder_change_watch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using platform::posix::FolderChangeWatch;

void Write(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

class FolderChangeWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("folder-watch-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    Write(root_ / "vr.ini", "[vr]\np1=0\n");
    Write(root_ / "other.ini", "x");
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST_F(FolderChangeWatchTest, OnlyChangesOfTheNamedFileOfTheKindsAskedForWakeTheReader) {
  struct Case {
    const char* name;
    unsigned changes;
    std::function<void(const fs::path&)> act;
    bool changed;
  };
  const Case cases[] = {
      {"the file rewritten in place", platform::posix::kFileChanges,
       [](const fs::path& d) { Write(d / "vr.ini", "[vr]\np1=1\n"); }, true},
      {"the file replaced by a rename, as the request tool writes it", platform::posix::kFileChanges,
       [](const fs::path& d) {
         Write(d / "vr.ini.new", "[vr]\np1=1\n");
         fs::rename(d / "vr.ini.new", d / "vr.ini");
       },
       true},
      {"the file created", platform::posix::kFileChanges,
       [](const fs::path& d) {
         fs::remove(d / "vr.ini");
         Write(d / "vr.ini", "");
       },
       true},
      {"another file of the folder written", platform::posix::kFileChanges,
       [](const fs::path& d) { Write(d / "other.ini", "y"); }, false},
      {"another file replaced by a rename", platform::posix::kFileChanges,
       [](const fs::path& d) {
         Write(d / "other.ini.new", "y");
         fs::rename(d / "other.ini.new", d / "other.ini");
       },
       false},
      {"the file only read", platform::posix::kFileChanges,
       [](const fs::path& d) {
         std::ifstream in(d / "vr.ini");
         std::string s;
         std::getline(in, s);
       },
       false},
      {"the file deleted, not asked for", platform::posix::kFileChanges,
       [](const fs::path& d) { fs::remove(d / "vr.ini"); }, false},
      {"the file deleted, asked for", platform::posix::kFileChanges | platform::posix::kFileRemoved,
       [](const fs::path& d) { fs::remove(d / "vr.ini"); }, true},
      {"the file moved away, asked for", platform::posix::kFileChanges | platform::posix::kFileRemoved,
       [](const fs::path& d) { fs::rename(d / "vr.ini", d / "vr.ini.old"); }, true},
      {"the file's mode changed, asked for", platform::posix::kFileAttributes,
       [](const fs::path& d) { fs::permissions(d / "vr.ini", fs::perms::owner_read); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    auto watch = FolderChangeWatch::Open(root_.string() + "/", "vr.ini", c.changes);
    ASSERT_NE(watch, nullptr);
    EXPECT_FALSE(watch->Drain()) << "nothing before the change";
    c.act(root_);
    EXPECT_EQ(watch->Drain(), c.changed);
    EXPECT_FALSE(watch->Drain()) << "a burst is one answer";
    EXPECT_FALSE(watch->Gone());
  }
}

// The state file's writer keeps its one open and writes in place: each
// write wakes the reader, not only a close that never comes.
TEST_F(FolderChangeWatchTest, AWriteToAFileKeptOpenWakesTheReader) {
  const int fd = ::open((root_ / "vr.ini").c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  auto watch = FolderChangeWatch::Open(root_.string() + "/", "vr.ini", platform::posix::kFileWritten);
  ASSERT_NE(watch, nullptr);
  EXPECT_FALSE(watch->Drain());
  ASSERT_EQ(::pwrite(fd, "[vr]\np1=1\n", 10, 0), 10);
  EXPECT_TRUE(watch->Drain()) << "written, still open";
  ::close(fd);
}

TEST_F(FolderChangeWatchTest, AFolderRemovedOrMovedAwayIsGone) {
  {
    auto watch = FolderChangeWatch::Open(root_.string(), "vr.ini", platform::posix::kFileChanges);
    ASSERT_NE(watch, nullptr);
    fs::remove_all(root_);
    watch->Drain();
    EXPECT_TRUE(watch->Gone()) << "removed";
  }
  SetUp();
  {
    auto watch = FolderChangeWatch::Open(root_.string(), "vr.ini",
                                         platform::posix::kFileChanges | platform::posix::kFolderItself);
    ASSERT_NE(watch, nullptr);
    const fs::path moved = root_.string() + ".moved";
    fs::remove_all(moved);
    fs::rename(root_, moved);
    watch->Drain();
    EXPECT_TRUE(watch->Gone()) << "moved away: no longer at the path the reader follows";
    fs::remove_all(moved);
  }
  EXPECT_EQ(FolderChangeWatch::Open(root_.string(), "vr.ini"), nullptr) << "no folder, no watch";
}

}  // namespace
