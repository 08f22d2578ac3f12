#include <signal.h>
#include <unistd.h>

#include "modemswitchd/system.h"
#include "platform/common/messages.h"
#include "platform/posix/write_all.h"

namespace modemswitchd {

void PrepareProcess() { ::signal(SIGPIPE, SIG_IGN); }

std::vector<std::string> Arguments(int argc, char** argv) { return {argv + (argc > 0 ? 1 : 0), argv + argc}; }

bool RussianLog() { return platform::RussianLocale(); }

void WriteOutput(const std::string& text) { platform::posix::WriteAll(STDOUT_FILENO, text); }

void WriteLogLine(const std::string& line) { platform::posix::WriteAll(STDERR_FILENO, line + "\n"); }

std::optional<int> SystemCommand(const CommandLine&, const DaemonLog&) { return std::nullopt; }

}  // namespace modemswitchd
