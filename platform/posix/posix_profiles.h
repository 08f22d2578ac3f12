#pragma once
// The folders of the program on Linux, and the Profiles service on them.
//
// The program folder is the folder of the running executable, whatever the
// current directory is. Linux has no Windows, temporary or system folder in
// the Windows sense; their stand-ins are fixed: "/etc/" for the Windows
// folder, $TMPDIR (or "/tmp/") for the temporary folder and "/usr/lib/" for
// the system folder. Every folder ends in "/".

#include <string>

#include "platform/common/portable_profiles.h"

namespace platform::posix {

// The folder of /proc/self/exe with a trailing "/"; "./" when the link
// cannot be read.
std::string ProgramFolder();

// A folder name with exactly one trailing "/" added when it has none;
// empty stays empty.
std::string WithSlash(std::string folder);

// The folders of the Profiles service: the files folder (files_folder.h),
// where the program's relative INI names resolve, and the stand-ins above.
PortableProfiles::Folders LinuxFolders();

}  // namespace platform::posix
