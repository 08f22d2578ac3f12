#include "modemswitch-mqtt/bridge.h"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <memory>

#include "modemswitch-mqtt/bridge_system.h"
#include "modemswitch-mqtt/mosquitto_client.h"
#include "platform/headless/headless_loop.h"
#include "platform/headless/signal_receiver.h"
#include "platform/posix/folder_change_watch.h"
#include "platform/posix/posix_error.h"

namespace mqtt_bridge {

namespace {

using platform::headless::HeadlessLoop;
using platform::headless::SignalReceiver;
using platform::posix::FolderChangeWatch;

// The state file is rewritten in place and closed when modemswitch ends,
// however it ends; creating, deleting or renaming it is seen on the folder,
// and so is the folder's own end.
constexpr unsigned kStateChanges = platform::posix::kFileWritten | platform::posix::kFileReplaced |
                                   platform::posix::kFileRemoved | platform::posix::kFileAttributes |
                                   platform::posix::kFolderItself;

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
        say_(setup_.core.russian),
        state_(folder_),
        runner_(setup_.requestTool, folder_, setup_.core.russian),
        client_(OptionsOf(setup_)),
        core_(setup_.core, client_, runner_, state_, log_) {
    // Both are built before either is used.
    client_.Attach(core_);
  }

  int Run(bool& threadLeft);

 private:
  bool SetUp();
  bool WatchFolder();
  void FolderReady();
  void SignalsReady();
  void Reap(Clock::time_point now);
  void EverySecond();
  void BeforeWait();
  // A system call of the loop failed: the sentence with the call and its cause.
  void Fault(const platform::Text& text, const platform::Status& cause) {
    log_.Log(say_(text, {{"cause", say_.Cause(cause)}}));
  }
  Clock::time_point Now() {
    const Clock::time_point now = Clock::now();
    core_.SetNow(now);
    return now;
  }

  BridgeSetup setup_;
  std::string folder_;
  Voice say_;
  StderrLog log_;
  FileState state_;
  SpawnRunner runner_;
  MosquittoClient client_;
  BridgeCore core_;

  HeadlessLoop loop_;
  std::unique_ptr<FolderChangeWatch> folderWatch_;  // null: the folder is gone
  int folderWatchId_ = 0;
  int socketFd_ = -1;
  int socketWatchId_ = 0;
  std::unique_ptr<platform::Alarm> due_ = loop_.NewAlarm([this] { core_.Tick(Now()); });
  // The connection's keep-alive and the look for a folder that went away.
  std::unique_ptr<platform::WindowTimer> second_ = loop_.NewTimer([this] { EverySecond(); });
};

// The stop signals stay blocked and received to the process's end: once
// unblocked, a SIGTERM that came during the goodbye would end the process by
// its default action, with another exit code.
SignalReceiver& Signals() {
  static SignalReceiver* signals = new SignalReceiver;
  return *signals;
}

}  // namespace

int RunBridge(BridgeSetup setup, bool& threadLeft) {
  Loop loop(std::move(setup));
  return loop.Run(threadLeft);
}

namespace {

bool Loop::SetUp() {
  if (const platform::Status opened = Signals().Open({SIGTERM, SIGINT, SIGHUP, SIGCHLD}); !opened.ok()) {
    Fault(kLoopWords.signals, opened);
    return false;
  }
  // A broker that closes the socket under a write must not kill us.
  ::signal(SIGPIPE, SIG_IGN);
  loop_.Watch(Signals().Fd(), [this] { SignalsReady(); });
  if (setup_.core.mode == CoreSetup::Mode::Run && !WatchFolder()) {
    Fault(kLoopWords.folder, platform::PosixError("inotify_add_watch " + folder_, errno));
    return false;
  }
  loop_.Watch(client_.WakeFd(), [this] {
    Now();
    client_.HandleWake();
  });
  loop_.OnWaitFailed([this](const platform::Status& failure) {
    Fault(kLoopWords.wait, failure);
    core_.Stop(Now());
    loop_.Quit();
  });
  loop_.BeforeWait([this] { BeforeWait(); });
  second_->Start(1000);
  return true;
}

bool Loop::WatchFolder() {
  folderWatch_ = FolderChangeWatch::Open(folder_, platform::kLampStateFileName, kStateChanges);
  if (!folderWatch_) return false;
  folderWatchId_ = loop_.Watch(folderWatch_->Fd(), [this] { FolderReady(); });
  return true;
}

void Loop::FolderReady() {
  const Clock::time_point now = Now();
  const bool changed = folderWatch_->Drain();
  if (folderWatch_->Gone()) {
    // A moved folder is no longer at our path: it counts as gone too; the
    // look every second finds it back.
    loop_.Unwatch(folderWatchId_);
    folderWatch_.reset();
    core_.FolderGone(now);
    return;
  }
  if (changed) core_.StateChanged(now);
}

void Loop::SignalsReady() {
  const Clock::time_point now = Now();
  while (const int s = Signals().Next()) {
    if (s == SIGCHLD) {
      Reap(now);
    } else if (s != SIGHUP) {
      log_.Log(say_({"остановка по сигналу {signal}", "stopping on signal {signal}"}, {{"signal", std::to_string(s)}}));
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

void Loop::EverySecond() {
  const Clock::time_point now = Now();
  if (setup_.core.mode == CoreSetup::Mode::Run && !folderWatch_ && WatchFolder()) core_.FolderBack(now);
  if (client_.Socket() >= 0) client_.HandleSocket(false, false);
}

void Loop::BeforeWait() {
  if (core_.Finished()) {
    loop_.Quit();
    return;
  }
  // The socket may have been replaced or closed meanwhile: only the current
  // one is waited on, for writing too while there is something to send.
  const int sock = client_.Socket();
  if (sock != socketFd_) {
    if (socketWatchId_ != 0) loop_.Unwatch(socketWatchId_);
    socketWatchId_ = 0;
    socketFd_ = sock;
    if (sock >= 0)
      socketWatchId_ = loop_.Watch(sock, platform::kReadable, [this, sock](unsigned ready) {
        Now();
        if (client_.Socket() == sock)
          client_.HandleSocket((ready & platform::kReadable) != 0, (ready & platform::kWritable) != 0);
      });
  }
  if (socketWatchId_ != 0)
    loop_.SetEvents(socketWatchId_, platform::kReadable | (client_.WantsWrite() ? platform::kWritable : 0u));
  const Clock::time_point due = core_.NextDue();
  if (due == Clock::time_point::max())
    due_->Cancel();
  else
    due_->Set(due);
}

int Loop::Run(bool& threadLeft) {
  threadLeft = false;
  const std::string unusable = client_.Validate();
  if (!unusable.empty()) {
    log_.Log(say_({"настройки подключения не подходят: {why}", "the connection settings are not usable: {why}"},
                  {{"why", unusable}}));
    return kExitBadConfiguration;
  }
  if (!SetUp()) return kExitInternal;
  core_.Start(Now());
  if (!core_.Finished()) loop_.Run();
  // The run of the request tool that the stop killed is reaped here.
  const int child = core_.RunningRequest();
  if (child > 0) {
    int status = 0;
    ::waitpid(child, &status, 0);
  }
  threadLeft = client_.ThreadRunning();
  return core_.ExitCode();
}

}  // namespace

}  // namespace mqtt_bridge
