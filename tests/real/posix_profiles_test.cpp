// The folders of the program on Linux.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/posix/posix_profiles.h"
#include "tests/real/scoped_env.h"

namespace {

namespace fs = std::filesystem;
using platform::posix::LinuxFolders;
using platform::posix::ProgramFolder;
using platform::posix::WithSlash;

TEST(PosixProfiles, ProgramFolderIsTheExecutablesFolderFromAnyCurrentDirectory) {
  const std::string expected = fs::canonical("/proc/self/exe").parent_path().string() + "/";
  EXPECT_EQ(ProgramFolder(), expected);

  const fs::path before = fs::current_path();
  // From "/" a path worked out from the current directory would come out different. The old
  // directory is put back before the check, so later tests are not affected.
  fs::current_path("/");
  const std::string fromRoot = ProgramFolder();
  fs::current_path(before);
  EXPECT_EQ(fromRoot, expected);
}

TEST(PosixProfiles, FoldersEndInASlash) {
  struct Case {
    const char* tmpdir;  // null: unset
    const char* temp;
  } cases[] = {
      {nullptr, "/tmp/"},       {"", "/tmp/"},           {"relative/dir", "/tmp/"},
      {"/var/tmp", "/var/tmp/"}, {"/var/tmp/", "/var/tmp/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tmpdir ? c.tmpdir : "(unset)");
    ScopedEnv env("TMPDIR", c.tmpdir);
    platform::posix::PosixProfiles profiles(LinuxFolders());
    EXPECT_EQ(profiles.TempFolder(), c.temp);
    EXPECT_EQ(profiles.WindowsFolder(), "/etc/");
    EXPECT_EQ(profiles.SystemFolder(), "/usr/lib/");
    EXPECT_EQ(profiles.FilesFolder(), ProgramFolder());
  }
  // An empty path stays empty: with a slash added, no folder would turn into the root folder.
  EXPECT_EQ(WithSlash(""), "");
  EXPECT_EQ(WithSlash("/"), "/");
  EXPECT_EQ(WithSlash("/a"), "/a/");
}

}  // namespace
