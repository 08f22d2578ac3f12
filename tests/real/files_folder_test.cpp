// Where the program's files live, as a user meets it: the files folder that
// the running process gets from its environment, and the folder made at
// start. Built twice: in the portable layout (real_tests) and in the
// packaged one (files_folder_packaged_tests), so that both rules run.

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/posix/files_folder.h"
#include "tests/real/scoped_env.h"

namespace {

namespace fs = std::filesystem;
using platform::posix::BuiltFilesLayout;
using platform::posix::FilesFolder;
using platform::posix::FilesLayout;
using platform::posix::PrepareFilesFolder;
using platform::posix::ProgramFolder;

// Runs in a folder of its own, the current directory moved into it, so that
// a rule that fell back to the current directory would show.
class FilesFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "files-folder-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    root_ = templ;
    before_ = fs::current_path();
    fs::current_path(root_);
  }
  void TearDown() override {
    fs::current_path(before_);
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  static std::string PasswdHome() {
    const passwd* pw = ::getpwuid(::getuid());
    return pw && pw->pw_dir ? pw->pw_dir : "";
  }
  fs::path root_;
  fs::path before_;
};

#ifndef MODEMSWITCH_USER_CONFIG_FOLDER

TEST_F(FilesFolderTest, PortableCopyKeepsItsFilesNextToTheProgramWhateverTheEnvironment) {
  ASSERT_EQ(BuiltFilesLayout(), FilesLayout::NextToProgram);
  const std::string program = fs::canonical("/proc/self/exe").parent_path().string() + "/";
  ScopedEnv xdg("XDG_CONFIG_HOME", (root_ / "cfg").c_str());
  ScopedEnv home("HOME", (root_ / "home").c_str());
  EXPECT_EQ(FilesFolder(), program);
  ScopedEnv noHome("HOME", nullptr);
  EXPECT_EQ(FilesFolder(), program);
  EXPECT_EQ(ProgramFolder(), program);

  // Nothing is made or changed next to a portable program.
  const std::string notMade = (root_ / "not-made").string() + "/";
  EXPECT_TRUE(PrepareFilesFolder(FilesLayout::NextToProgram, notMade).ok());
  EXPECT_FALSE(fs::exists(notMade));
}

#else

TEST_F(FilesFolderTest, PackagedProgramKeepsItsFilesInTheUsersConfigurationFolder) {
  ASSERT_EQ(BuiltFilesLayout(), FilesLayout::UserConfig);
  const std::string passwdHome = PasswdHome();
  ASSERT_FALSE(passwdHome.empty());
  struct Case {
    const char* name;
    const char* xdg;   // null: unset
    const char* home;  // null: unset
    std::string expected;
  };
  const std::string cfg = (root_ / "cfg").string();
  const std::string cfgSlash = cfg + "/";
  const std::string home = (root_ / "home").string();
  const Case cases[] = {
      {"XDG_CONFIG_HOME", cfg.c_str(), home.c_str(), cfg + "/modemswitch/"},
      {"XDG_CONFIG_HOME ending in a slash", cfgSlash.c_str(), home.c_str(), cfg + "/modemswitch/"},
      {"HOME without XDG_CONFIG_HOME", nullptr, home.c_str(), home + "/.config/modemswitch/"},
      {"a relative XDG_CONFIG_HOME is no folder", "cfg", home.c_str(), home + "/.config/modemswitch/"},
      {"HOME unset: the password database", nullptr, nullptr, passwdHome + "/.config/modemswitch/"},
      {"HOME relative: the password database", nullptr, "home", passwdHome + "/.config/modemswitch/"},
      {"HOME empty: the password database", "", "", passwdHome + "/.config/modemswitch/"},
  };
  for (const Case& c : cases) {
    ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
    ScopedEnv h("HOME", c.home);
    const std::string folder = FilesFolder();
    EXPECT_EQ(folder, c.expected) << c.name;
    EXPECT_EQ(folder.substr(0, 1), "/") << c.name << ": never the current directory";
  }
}

TEST_F(FilesFolderTest, StartMakesAPrivateFolderAndRefusesAFileInItsPlace) {
  ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
  ScopedEnv home("HOME", (root_ / "home").c_str());
  const std::string folder = FilesFolder();
  ASSERT_EQ(folder, (root_ / "home/.config/modemswitch").string() + "/");

  EXPECT_EQ(PrepareFilesFolder(BuiltFilesLayout(), folder).ToString(), "OK");
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "private to the user";
  EXPECT_EQ(PrepareFilesFolder(BuiltFilesLayout(), folder).ToString(), "OK") << "an existing folder is fine";

  // A plain file where the folder should be is not the folder.
  fs::remove_all(folder);
  { FILE* f = std::fopen(folder.substr(0, folder.size() - 1).c_str(), "w"); ASSERT_NE(f, nullptr); std::fclose(f); }
  const platform::Status s = PrepareFilesFolder(BuiltFilesLayout(), folder);
  EXPECT_EQ(s.code(), ENOTDIR) << s.ToString();
  EXPECT_NE(s.ToString().find("modemswitch"), std::string::npos) << s.ToString();
  EXPECT_TRUE(fs::is_regular_file(folder.substr(0, folder.size() - 1))) << "the file is left alone";

  // A file further up: the folder cannot be made.
  const std::string blocked = (root_ / "blocked").string();
  { FILE* f = std::fopen(blocked.c_str(), "w"); ASSERT_NE(f, nullptr); std::fclose(f); }
  EXPECT_EQ(PrepareFilesFolder(BuiltFilesLayout(), blocked + "/modemswitch/").code(), ENOTDIR);
}

#endif

}  // namespace
