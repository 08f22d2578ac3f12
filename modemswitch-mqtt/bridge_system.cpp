#include "modemswitch-mqtt/bridge_system.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "platform/posix/lamp_state_file.h"
#include "platform/posix/posix_error.h"

extern char** environ;

namespace mqtt_bridge {

namespace {

// The request tool waits this long for modemswitch to have switched; the
// bridge's deadline for the whole run is a little longer.
constexpr const char* kRequestWaitSeconds = "10";

}  // namespace

void StderrLog::Log(const std::string& line) {
  const std::string text = "modemswitch-mqtt: " + line + "\n";
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

void StderrLog::Report(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

StateRead FileState::Read() {
  StateRead read;
  struct stat st {};
  read.present = ::stat((folder_ + platform::kLampStateFileName).c_str(), &st) == 0;
  read.status = platform::posix::ReadLampState(folder_, read.state);
  return read;
}

int SpawnRunner::Start(Command command, std::string& error) {
  // With --wait the tool returns once modemswitch has switched, so the
  // next command starts from the state this one left.
  std::vector<std::string> args = {tool_, "--folder", folder_, "--wait", kRequestWaitSeconds, CommandVerb(command)};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // The tool's report goes to the log too.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, tool_.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    error = CauseText(platform::PosixError(tool_, rc), russian_);
    return -1;
  }
  return pid;
}

void SpawnRunner::Kill(int id) { ::kill(id, SIGKILL); }

}  // namespace mqtt_bridge
