#pragma once
// Where modemswitch keeps its files ("com i dlit.ini", "vr.ini" and the
// ports/ folder of COM port links). This is the one rule for every program
// and tool of the project that touches those files.
//
// A portable copy (the build in the source tree, a binary copied into a
// folder of the user's) keeps them next to the executable. An installed
// program lives in a folder that is not the user's (/usr/bin), so the
// packaged build keeps them in the user's configuration folder instead:
// $XDG_CONFIG_HOME/modemswitch/ when XDG_CONFIG_HOME is an absolute path,
// else $HOME/.config/modemswitch/, with HOME taken from the password
// database when it is unset or not absolute. That holds for root too:
// root's home folder, never a system folder. The build option
// MODEMSWITCH_USER_CONFIG_FOLDER (CMake) chooses the packaged rule.

#include <string>

#include "platform/status.h"

namespace platform::posix {

enum class FilesLayout {
  NextToProgram,  // portable copy
  UserConfig,     // installed package
};

// The layout this build was made for.
FilesLayout BuiltFilesLayout();

// The folder of /proc/self/exe with a trailing "/"; "./" when the link
// cannot be read.
std::string ProgramFolder();

// A folder name with exactly one trailing "/" added when it has none;
// empty stays empty.
std::string WithSlash(std::string folder);

// A path given on the command line, made absolute against the current
// folder (as it stands at the start); an absolute one, or one whose current
// folder cannot be learnt, as it is.
std::string AbsolutePath(const std::string& path);

// What the rule looks at; FromProcess() fills it from the running process.
struct FilesEnvironment {
  std::string programFolder;  // ends in "/"
  std::string xdgConfigHome;  // empty when unset
  std::string home;           // $HOME, empty when unset
  std::string passwdHome;     // the user's home in the password database
  static FilesEnvironment FromProcess();
};

// The folder, ending in "/", for a layout and an environment. When no
// absolute home folder can be found at all, the user configuration rule
// gives "" (the files are then looked for in the current directory).
std::string FilesFolderFor(FilesLayout layout, const FilesEnvironment& env);

// The folder of this build and process.
std::string FilesFolder();

// Creates the folder for the user configuration layout when it is missing
// (private to the user, mode 0700, parents as needed); a portable folder is
// never created or changed. Fails, with the system's cause, when the folder
// is missing and cannot be made, or when something that is no folder (a
// plain file) stands where it should be (ENOTDIR).
Status PrepareFilesFolder(FilesLayout layout, const std::string& folder);

}  // namespace platform::posix
