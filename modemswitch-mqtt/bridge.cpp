#include "modemswitch-mqtt/bridge.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "modemswitch-mqtt/mosquitto_client.h"
#include "platform/posix/lamp_state_file.h"
#include "platform/posix/posix_error.h"

extern char** environ;

namespace mqtt_bridge {

namespace {

// The request tool waits this long for modemswitch to have switched; the
// bridge's deadline for the whole run is a little longer.
constexpr const char* kRequestWaitSeconds = "10";

class StderrLog : public LogSink {
 public:
  void Log(const std::string& line) override {
    const std::string text = "modemswitch-mqtt: " + line + "\n";
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
  }
  void Report(const std::string& line) override {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
  }
};

class FileState : public StateSource {
 public:
  explicit FileState(std::string folder) : folder_(std::move(folder)) {}
  StateRead Read() override {
    StateRead read;
    struct stat st {};
    read.present = ::stat((folder_ + platform::kLampStateFileName).c_str(), &st) == 0;
    read.status = platform::posix::ReadLampState(folder_, read.state);
    return read;
  }

 private:
  std::string folder_;
};

class SpawnRunner : public RequestRunner {
 public:
  SpawnRunner(std::string tool, std::string folder, bool russian)
      : tool_(std::move(tool)), folder_(std::move(folder)), russian_(russian) {}

  int Start(Command command, std::string& error) override {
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

  void Kill(int id) override { ::kill(id, SIGKILL); }

 private:
  std::string tool_;
  std::string folder_;
  bool russian_;
};

ClientOptions OptionsOf(const BridgeSetup& setup) {
  const Settings& s = setup.core.settings;
  ClientOptions o;
  o.host = s.host;
  o.port = s.Port();
  o.clientId = setup.clientId;
  o.username = s.username;
  o.password = s.password;
  o.tls = s.tls;
  o.caFile = s.caFile;
  o.certFile = s.certFile;
  o.keyFile = s.keyFile;
  o.willTopic = s.topicPrefix + "/availability";
  o.russian = setup.core.russian;
  return o;
}

class Loop {
 public:
  explicit Loop(BridgeSetup setup)
      : setup_(std::move(setup)),
        folder_(setup_.core.folder),
        state_(folder_),
        runner_(setup_.requestTool, folder_, setup_.core.russian),
        client_(OptionsOf(setup_), core_),
        core_(setup_.core, client_, runner_, state_, log_) {}

  int Run(bool& threadLeft);

 private:
  bool SetUp();
  bool Watch();
  void DrainInotify(Clock::time_point now);
  void DrainSignals(Clock::time_point now);
  void Reap(Clock::time_point now);
  // A system call of the loop failed: the sentence with the call and its cause.
  void Fault(const platform::Text& text, const std::string& call, int err) {
    const bool russian = setup_.core.russian;
    log_.Log(platform::Say(russian, text, {{"cause", CauseText(platform::PosixError(call, err), russian)}}));
  }

  BridgeSetup setup_;
  std::string folder_;
  StderrLog log_;
  FileState state_;
  SpawnRunner runner_;
  // The client reports to the core, which the client's constructor only
  // takes a reference of; both are built before either is used.
  MosquittoClient client_;
  BridgeCore core_;
  int signalFd_ = -1;
  int inotifyFd_ = -1;
  int watch_ = -1;  // -1: the folder is not watched (gone)
  Clock::time_point nextFolderLook_{};
};

}  // namespace

int RunBridge(BridgeSetup setup, bool& threadLeft) {
  Loop loop(std::move(setup));
  return loop.Run(threadLeft);
}

namespace {

bool Loop::SetUp() {
  sigset_t signals;
  sigemptyset(&signals);
  for (int s : {SIGTERM, SIGINT, SIGHUP, SIGCHLD}) sigaddset(&signals, s);
  sigprocmask(SIG_BLOCK, &signals, nullptr);
  // A broker that closes the socket under a write must not kill us.
  ::signal(SIGPIPE, SIG_IGN);
  signalFd_ = ::signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
  if (signalFd_ < 0) {
    Fault({"сигналы остановки нельзя принимать: {cause}", "{cause}"}, "signalfd", errno);
    return false;
  }
  inotifyFd_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (inotifyFd_ < 0) {
    Fault({"за папкой нельзя следить: {cause}", "{cause}"}, "inotify_init1", errno);
    return false;
  }
  if (setup_.core.mode == CoreSetup::Mode::Run && !Watch()) {
    Fault({"за папкой нельзя следить: {cause}", "{cause}"}, "inotify_add_watch " + folder_, errno);
    return false;
  }
  return true;
}

bool Loop::Watch() {
  // The state file is rewritten in place (IN_MODIFY) and closed when
  // modemswitch ends, however it ends (IN_CLOSE_WRITE); creating, deleting
  // or renaming it is seen on the folder, and so is the folder's own end.
  // Our own reads (IN_OPEN, IN_CLOSE_NOWRITE) are not watched, so they
  // cannot wake us.
  const uint32_t mask = IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM |
                        IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
  watch_ = ::inotify_add_watch(inotifyFd_, folder_.c_str(), mask);
  return watch_ >= 0;
}

void Loop::DrainInotify(Clock::time_point now) {
  alignas(struct inotify_event) char buffer[4096];
  bool relevant = false;
  bool gone = false;
  for (;;) {
    const ssize_t n = ::read(inotifyFd_, buffer, sizeof buffer);
    if (n <= 0) break;
    for (char* p = buffer; p < buffer + n;) {
      auto* event = reinterpret_cast<struct inotify_event*>(p);
      if (event->mask & IN_Q_OVERFLOW) relevant = true;
      if (event->len > 0 && std::strcmp(event->name, platform::kLampStateFileName) == 0) relevant = true;
      if (event->wd == watch_ && (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)))
        gone = true;
      p += sizeof(struct inotify_event) + event->len;
    }
  }
  if (gone && watch_ >= 0) {
    // A moved folder is no longer at our path: it counts as gone too.
    ::inotify_rm_watch(inotifyFd_, watch_);
    watch_ = -1;
    nextFolderLook_ = now + std::chrono::seconds(1);
    core_.FolderGone(now);
    return;
  }
  if (relevant) core_.StateChanged(now);
}

void Loop::DrainSignals(Clock::time_point now) {
  struct signalfd_siginfo info;
  while (::read(signalFd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    if (info.ssi_signo == SIGCHLD) {
      Reap(now);
    } else if (info.ssi_signo != SIGHUP) {
      log_.Log(platform::Say(setup_.core.russian, {"остановка по сигналу {signal}", "stopping on signal {signal}"},
                             {{"signal", std::to_string(info.ssi_signo)}}));
      core_.Stop(now);
    }
  }
}

void Loop::Reap(Clock::time_point now) {
  for (;;) {
    int status = 0;
    const pid_t pid = ::waitpid(-1, &status, WNOHANG);
    if (pid <= 0) return;
    RequestEnd end;
    end.exited = WIFEXITED(status);
    end.code = end.exited ? WEXITSTATUS(status) : WTERMSIG(status);
    core_.RequestEnded(now, pid, end);
  }
}

int Loop::Run(bool& threadLeft) {
  threadLeft = false;
  const std::string unusable = client_.Validate();
  if (!unusable.empty()) {
    log_.Log(platform::Say(setup_.core.russian, {"настройки подключения не подходят: {why}", "the connection settings are not usable: {why}"},
                           {{"why", unusable}}));
    return kExitBadConfiguration;
  }
  if (!SetUp()) return kExitInternal;
  core_.Start(Clock::now());
  while (!core_.Finished()) {
    auto now = Clock::now();
    core_.Tick(now);
    if (core_.Finished()) break;
    if (setup_.core.mode == CoreSetup::Mode::Run && watch_ < 0 && now >= nextFolderLook_) {
      nextFolderLook_ = now + std::chrono::seconds(1);
      if (Watch()) core_.FolderBack(now);
    }

    // Wake for the next due thing, and at least once a second for the
    // connection's keep-alive and the folder's return.
    auto due = std::min(core_.NextDue(), now + std::chrono::seconds(1));
    int timeout = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count());
    timeout = std::max(timeout, 0);

    struct pollfd fds[4];
    nfds_t count = 0;
    fds[count++] = {signalFd_, POLLIN, 0};
    fds[count++] = {inotifyFd_, POLLIN, 0};
    fds[count++] = {client_.WakeFd(), POLLIN, 0};
    const int sock = client_.Socket();
    if (sock >= 0) fds[count++] = {sock, static_cast<short>(POLLIN | (client_.WantsWrite() ? POLLOUT : 0)), 0};
    const int n = ::poll(fds, count, timeout);
    if (n < 0 && errno != EINTR) {
      Fault({"ожидание событий прервано: {cause}", "{cause}"}, "poll", errno);
      core_.Stop(Clock::now());
      break;
    }
    now = Clock::now();
    core_.SetNow(now);
    if (n > 0 && (fds[0].revents & POLLIN)) DrainSignals(now);
    if (n > 0 && (fds[1].revents & POLLIN)) DrainInotify(now);
    if (n > 0 && (fds[2].revents & POLLIN)) client_.HandleWake();
    // The socket may have been replaced or closed meanwhile: only the one
    // polled is looked at.
    if (sock >= 0 && client_.Socket() == sock) {
      const short r = n > 0 ? fds[3].revents : 0;
      client_.HandleSocket((r & (POLLIN | POLLHUP | POLLERR)) != 0, (r & POLLOUT) != 0);
    }
  }
  // The run of the request tool that the stop killed is reaped here.
  const int child = core_.RunningRequest();
  if (child > 0) {
    int status = 0;
    ::waitpid(child, &status, 0);
  }
  threadLeft = client_.ThreadRunning();
  if (signalFd_ >= 0) ::close(signalFd_);
  if (inotifyFd_ >= 0) ::close(inotifyFd_);
  return core_.ExitCode();
}

}  // namespace

}  // namespace mqtt_bridge
