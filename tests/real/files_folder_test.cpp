// Where the program's files live: next to a portable program, in the user's
// configuration folder for the packaged build.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/posix/files_folder.h"

namespace {

namespace fs = std::filesystem;
using platform::posix::FilesEnvironment;
using platform::posix::FilesFolderFor;
using platform::posix::FilesLayout;
using platform::posix::PrepareFilesFolder;

TEST(FilesFolder, RuleForEachLayoutAndEnvironment) {
  struct Case {
    const char* name;
    FilesLayout layout;
    FilesEnvironment env;
    std::string expected;
  };
  const std::string prog = "/opt/ms/";
  const Case cases[] = {
      {"portable ignores the environment", FilesLayout::NextToProgram, {prog, "/x/cfg", "/home/u", ""}, prog},
      {"XDG_CONFIG_HOME wins", FilesLayout::UserConfig, {prog, "/x/cfg", "/home/u", ""}, "/x/cfg/modemswitch/"},
      {"XDG_CONFIG_HOME with a slash", FilesLayout::UserConfig, {prog, "/x/cfg/", "/home/u", ""}, "/x/cfg/modemswitch/"},
      {"HOME when XDG_CONFIG_HOME unset", FilesLayout::UserConfig, {prog, "", "/home/u", ""}, "/home/u/.config/modemswitch/"},
      {"relative XDG_CONFIG_HOME is ignored", FilesLayout::UserConfig, {prog, "cfg", "/home/u", ""}, "/home/u/.config/modemswitch/"},
      {"root's home, not a system folder", FilesLayout::UserConfig, {prog, "", "/root", ""}, "/root/.config/modemswitch/"},
      {"password database when HOME unset", FilesLayout::UserConfig, {prog, "", "", "/home/pw"}, "/home/pw/.config/modemswitch/"},
      {"password database when HOME relative", FilesLayout::UserConfig, {prog, "", "home", "/home/pw"}, "/home/pw/.config/modemswitch/"},
      {"no home anywhere", FilesLayout::UserConfig, {prog, "", "", ""}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FilesFolderFor(c.layout, c.env), c.expected) << c.name;
}

TEST(FilesFolder, PortableBuildUsesTheProgramFolder) {
  // The tests are built portable; the packaged build is tried end to end.
  ASSERT_EQ(platform::posix::BuiltFilesLayout(), FilesLayout::NextToProgram);
  EXPECT_EQ(platform::posix::FilesFolder(), FilesEnvironment::FromProcess().programFolder);
}

TEST(FilesFolder, PrepareMakesAPrivateUserFolderAndLeavesAPortableOneAlone) {
  const fs::path root = fs::temp_directory_path() / ("files-folder-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  const std::string config = (root / "home/.config/modemswitch").string() + "/";
  ASSERT_TRUE(PrepareFilesFolder(FilesLayout::UserConfig, config));
  struct stat st {};
  ASSERT_EQ(::stat(config.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(PrepareFilesFolder(FilesLayout::UserConfig, config)) << "an existing folder is fine";

  const std::string portable = (root / "not-made").string() + "/";
  EXPECT_TRUE(PrepareFilesFolder(FilesLayout::NextToProgram, portable));
  EXPECT_FALSE(fs::exists(portable));

  // A file where the folder should be cannot be used.
  const std::string blocked = (root / "blocked").string();
  { FILE* f = std::fopen(blocked.c_str(), "w"); std::fclose(f); }
  EXPECT_FALSE(PrepareFilesFolder(FilesLayout::UserConfig, blocked + "/modemswitch/"));
  fs::remove_all(root);
}

}  // namespace
