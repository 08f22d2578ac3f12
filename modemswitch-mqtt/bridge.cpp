/*
 * Keeps an MQTT broker and the lamp state file in step. Run prepares signals, inotify and the
 * mosquitto client in SetUp, connects, then loops over poll. File events lead through DrainInotify
 * and RefreshState to PublishChanges, while broker messages lead through HandleCommand to a
 * spawned request tool, whose effect comes back only as a later file change. The connected_,
 * connecting_ and stop_ flags are shared by the loop and the mosquitto callbacks, which run inside
 * the library calls made here, so no locking is used. Every loss of the connection goes through
 * ConnectionLost, which sets the time of the next try.
 */
#include "modemswitch-mqtt/bridge.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/posix/lamp_state_file.h"

extern char** environ;

namespace mqtt_bridge {

namespace {

// More requests at once than this are a flood, not a user.
constexpr int kMaxChildren = 4;
// Goes to the broker at connect; mosquitto_loop_misc in Run sends the pings that keep to it, so
// the loop has to come round well within this time.
constexpr int kKeepAliveSeconds = 60;
// --check gives up when the broker has not answered in this time.
constexpr auto kCheckTimeout = std::chrono::seconds(10);
// A connection the broker has not answered in this time is given up and tried again.
constexpr auto kConnackTimeout = std::chrono::seconds(15);

// The line is put together first and written with one call, so output of the request tool, which
// shares stderr, is less likely to land in the middle of it.
void Log(const std::string& text) {
  std::string line = "modemswitch-mqtt: " + text + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

// libmosquitto's words for rc (the system's for MOSQ_ERR_ERRNO), without a
// closing full stop, to sit inside a log line.
std::string ErrnoText(int rc) {
  // errno is read here, so call this straight after the failed library call; a Log or close in
  // between could replace the cause.
  std::string text = rc == MOSQ_ERR_ERRNO ? std::string(std::strerror(errno)) : std::string(mosquitto_strerror(rc));
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

// The broker's answers that mean "not these credentials" (MQTT 3.1.1 and 5).
bool CredentialsRefused(int rc) {
  // True makes OnConnect stop the program instead of trying again, since the same credentials
  // would be refused each time.
  return rc == 4 || rc == 5 || rc == MQTT_RC_BAD_USERNAME_OR_PASSWORD || rc == MQTT_RC_NOT_AUTHORIZED;
}

}  // namespace

// The topics are made from setup_, not from the parameter, which has been moved from by then.
Bridge::Bridge(BridgeSetup setup) : setup_(std::move(setup)) {
  topics_ = MakeTopics(setup_.settings.topicPrefix, setup_.settings.discoveryPrefix, setup_.uniqueId);
}

Bridge::~Bridge() {
  // The client has to go before the library cleanup, because destroying it still uses the library.
  if (mosq_) mosquitto_destroy(mosq_);
  mosquitto_lib_cleanup();
  if (inotifyFd_ >= 0) ::close(inotifyFd_);
  if (signalFd_ >= 0) ::close(signalFd_);
}

// Prepares everything that lasts across reconnections; Connect needs it done. On failure it
// returns false after logging, with exitCode_ set only where the settings are to blame. Run turns
// an exitCode_ still at kExitOk into kExitInternal.
bool Bridge::SetUp() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGHUP);
  sigaddset(&signals, SIGCHLD);
  // Blocking comes before signalfd: an unblocked SIGTERM would take its default action and end the
  // process without the farewell in Run, and SIGCHLD would never be read from the descriptor.
  sigprocmask(SIG_BLOCK, &signals, nullptr);
  // A broker that closes the socket under a write must not kill us.
  ::signal(SIGPIPE, SIG_IGN);
  // Non-blocking, because DrainSignals reads until nothing is left and would otherwise hang on the
  // last read.
  signalFd_ = ::signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
  if (signalFd_ < 0) {
    Log(std::string("signalfd: ") + std::strerror(errno));
    return false;
  }

  inotifyFd_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (inotifyFd_ < 0) {
    Log(std::string("inotify_init1: ") + std::strerror(errno));
    return false;
  }
  // The state file is rewritten in place (IN_MODIFY) and closed when
  // modemswitch ends, however it ends (IN_CLOSE_WRITE); creating, deleting
  // or renaming it is seen on the folder. Our own reads (IN_OPEN,
  // IN_CLOSE_NOWRITE) are not watched, so they cannot wake us.
  uint32_t mask = IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM | IN_ATTRIB;
  // The watch is on the folder, not the file, so it outlives a deleted or replaced state file.
  // DrainInotify picks out the events by name.
  if (::inotify_add_watch(inotifyFd_, setup_.folder.c_str(), mask) < 0) {
    Log("cannot watch " + setup_.folder + ": " + std::strerror(errno));
    return false;
  }

  mosquitto_lib_init();
  // Takes the last 16 characters of uniqueId, so the id must have at least 16; with fewer the
  // subtraction wraps round and substr throws. The client id has to stay the same from run to run
  // and differ between installations, since a broker drops the older of two clients with one id.
  std::string clientId = "modemswitch-mqtt-" + setup_.uniqueId.substr(setup_.uniqueId.size() - 16);
  // The true asks for a clean session: the broker keeps no subscriptions for us, which is why
  // OnConnect subscribes every time. Passing this makes it the self pointer of the callbacks.
  mosq_ = mosquitto_new(clientId.c_str(), true, this);
  if (!mosq_) {
    Log(std::string("mosquitto_new: ") + std::strerror(errno));
    return false;
  }
  mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
  const Settings& s = setup_.settings;
  // A password without a user name is passed on too, with a null name; MQTT 5 allows that.
  if (!s.username.empty() || s.password) {
    int rc = mosquitto_username_pw_set(mosq_, s.username.empty() ? nullptr : s.username.c_str(),
                                       s.password ? s.password->c_str() : nullptr);
    if (rc != MOSQ_ERR_SUCCESS) {
      Log("user name or password not usable: " + ErrnoText(rc));
      exitCode_ = kExitBadConfiguration;
      return false;
    }
  }
  if (!s.caFile.empty()) {
    int rc = mosquitto_tls_set(mosq_, s.caFile.c_str(), nullptr, nullptr, nullptr, nullptr);
    if (rc != MOSQ_ERR_SUCCESS) {
      Log("TLS CA file " + s.caFile + " not usable: " + ErrnoText(rc));
      exitCode_ = kExitBadConfiguration;
      return false;
    }
  }
  // The will travels in the connect packet, so it must be set before Connect. 7 is the length of
  // "offline" without the terminating zero. QoS 1 and retained, as in Publish, so it replaces the
  // retained "online" on the same topic.
  int rc = mosquitto_will_set(mosq_, topics_.availability.c_str(), 7, "offline", 1, true);
  if (rc != MOSQ_ERR_SUCCESS) {
    Log("cannot set the last will on " + topics_.availability + ": " + ErrnoText(rc));
    exitCode_ = kExitBadConfiguration;
    return false;
  }
  mosquitto_connect_v5_callback_set(mosq_, &Bridge::OnConnect);
  mosquitto_disconnect_v5_callback_set(mosq_, &Bridge::OnDisconnect);
  mosquitto_message_v5_callback_set(mosq_, &Bridge::OnMessage);
  return true;
}

// Starts one attempt. Success means only that the connect request is under way: connecting_ stays
// true until OnConnect brings the broker's answer, and Run gives up after kConnackTimeout.
void Bridge::Connect() {
  const Settings& s = setup_.settings;
  mosquitto_property* props = nullptr;
  // The broker is asked not to send packets larger than this at all.
  mosquitto_property_add_int32(&props, MQTT_PROP_MAXIMUM_PACKET_SIZE, kMaxPacketBytes);
  int rc = mosquitto_connect_bind_v5(mosq_, s.host.c_str(), s.port, kKeepAliveSeconds, nullptr, props);
  mosquitto_property_free_all(&props);
  // Taken after the call, which can block while it resolves the name and opens the socket, so the
  // timeouts measure the broker's silence and not that time.
  connectStarted_ = Clock::now();
  if (rc != MOSQ_ERR_SUCCESS) {
    ConnectionLost("cannot reach the broker at " + s.host + ":" + std::to_string(s.port) + ": " + ErrnoText(rc));
    return;
  }
  connecting_ = true;
}

// Clears both flags, which makes Run leave the socket out of poll and wait for reconnectAt_. With
// check_ set the first failure is final. Each call takes another step of backoff_, so one loss
// should lead here once; OnDisconnect and Run test the flags for that reason.
void Bridge::ConnectionLost(const std::string& why) {
  connected_ = false;
  connecting_ = false;
  if (check_) {
    std::printf("not connected: %s\n", why.c_str());
    exitCode_ = kExitUnreachable;
    stop_ = true;
    return;
  }
  auto delay = backoff_.Next();
  reconnectAt_ = Clock::now() + delay;
  // Whole seconds, rounded down: a delay of 1500 is logged as 1 s.
  Log(why + "; trying again in " + std::to_string(delay.count() / 1000) + " s");
}

// Called by libmosquitto from within mosquitto_loop_read. There are three outcomes: refused
// credentials end the program, another refusal is tried again later, and acceptance subscribes and
// publishes.
void Bridge::OnConnect(mosquitto*, void* self, int rc, int, const mosquitto_property*) {
  auto* b = static_cast<Bridge*>(self);
  b->connecting_ = false;
  const Settings& s = b->setup_.settings;
  if (rc != 0) {
    std::string who = s.username.empty() ? "without a user name" : "as user \"" + s.username + "\"";
    if (CredentialsRefused(rc)) {
      std::string text = "the broker at " + s.host + ":" + std::to_string(s.port) + " refused the connection " + who +
                         ": " + mosquitto_reason_string(rc) + ". Check username and password in " +
                         b->setup_.folder + kConfigFileName;
      Log(text);
      if (b->check_) std::printf("refused: %s\n", text.c_str());
      b->exitCode_ = kExitRefused;
      b->stop_ = true;
      return;
    }
    // ConnectionLost comes first so that both flags are already false if the disconnect below
    // calls OnDisconnect, which then returns without counting the loss again.
    b->ConnectionLost(std::string("the broker refused the connection: ") + mosquitto_reason_string(rc));
    mosquitto_disconnect(b->mosq_);
    return;
  }
  b->connected_ = true;
  // Only an accepted connection resets the delay; a broker that opens the socket but refuses us
  // keeps being asked at the backed-off pace.
  b->backoff_.Reset();
  Log("connected to " + s.host + ":" + std::to_string(s.port));
  // A check neither subscribes nor publishes, so it leaves no trace on the topics.
  if (b->check_) {
    b->checkDone_ = true;
    return;
  }
  mosquitto_subscribe(b->mosq_, nullptr, b->topics_.command.c_str(), 1);
  mosquitto_subscribe(b->mosq_, nullptr, b->topics_.haStatus.c_str(), 1);
  // A new connection: the broker may have lost everything (it restarted
  // without persistence), so everything is published again.
  b->PublishAll();
  // PublishAll has sent the state known so far; this reads the file again and publishes only what
  // differs from that.
  b->RefreshState();
}

// Reached for a loss noticed by the library and for our own disconnects. The first test covers a
// planned stop, for which no new attempt may be scheduled.
void Bridge::OnDisconnect(mosquitto*, void* self, int rc, const mosquitto_property*) {
  auto* b = static_cast<Bridge*>(self);
  if (b->stop_) return;
  if (!b->connected_ && !b->connecting_) return;  // already handled
  b->ConnectionLost("lost the broker: " + ErrnoText(rc));
}

void Bridge::OnMessage(mosquitto*, void* self, const mosquitto_message* message, const mosquitto_property*) {
  static_cast<Bridge*>(self)->HandleMessage(message);
}

void Bridge::HandleMessage(const mosquitto_message* message) {
  if (!message || !message->topic) return;
  std::string topic = message->topic;
  // A negative or zero length counts as an empty payload, and the null pointer that may come with
  // it is replaced below, so the string is never built from null.
  std::size_t length = message->payloadlen > 0 ? static_cast<std::size_t>(message->payloadlen) : 0;
  if (length > kMaxPayloadBytes) {
    Log("ignored a payload of " + std::to_string(length) + " bytes on " + topic + " (at most " +
        std::to_string(kMaxPayloadBytes) + ")");
    return;
  }
  std::string payload(static_cast<const char*>(message->payload ? message->payload : ""), length);
  if (topic == topics_.command) {
    HandleCommand(payload, message->retain);
  } else if (topic == topics_.haStatus) {
    // Home Assistant came (back) up: it wants the discovery record again.
    if (payload == "online") PublishAll();
  }
}

// The checks run from cheap to costly: retained flag, parsing, a fresh read of the state file,
// then whether modemswitch runs. A command that fails one is logged and dropped, not queued for
// later.
void Bridge::HandleCommand(const std::string& payload, bool retained) {
  if (retained) {
    // A retained command would switch again at every connection.
    Log("ignored a retained command \"" + Printable(payload) + "\" on " + topics_.command +
        " (clear it: mosquitto_pub -r -n -t " + topics_.command + ")");
    return;
  }
  ParsedCommand parsed = ParseCommand(payload);
  if (!parsed.command) {
    Log("ignored: " + parsed.why);
    return;
  }
  if (!RefreshState()) {
    // Not knowing whether modemswitch runs, a request could fire later.
    Log(std::string("command ") + CommandVerb(*parsed.command) + " ignored: the lamp state cannot be read");
    return;
  }
  if (!running_) {
    Log(std::string("modemswitch is not running: command ") + CommandVerb(*parsed.command) +
        " ignored, no request written");
    return;
  }
  RunRequestTool(*parsed.command);
}

// Starts the tool and returns without waiting, so the poll loop goes on; ReapChildren collects the
// result. With four children running, a fifth command is dropped.
void Bridge::RunRequestTool(Command command) {
  if (children_ >= kMaxChildren) {
    Log(std::string("command ") + CommandVerb(command) + " dropped: " + std::to_string(children_) +
        " requests still running");
    return;
  }
  std::vector<std::string> args = {setup_.requestTool, "--folder", setup_.folder, CommandVerb(command)};
  std::vector<char*> argv;
  // argv points into the strings of args, so args must not change or go out of scope before
  // posix_spawn returns.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  // Blocked and ignored signals are inherited across exec. Without the empty mask and the default
  // SIGPIPE, the tool would start with SIGTERM blocked and SIGPIPE ignored, as set in SetUp.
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
  int rc = posix_spawn(&pid, setup_.requestTool.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // posix_spawn returns the error number itself, so rc is used here and not errno.
  if (rc != 0) {
    Log("cannot run " + setup_.requestTool + ": " + std::strerror(rc));
    return;
  }
  ++children_;
  Log(std::string("command ") + CommandVerb(command) + ": asked modemswitch-request (pid " + std::to_string(pid) + ")");
}

// One SIGCHLD can stand for several ended children, so this loops until waitpid finds no more: 0
// means the rest still run, -1 that there are none. It lowers children_ and so makes room for new
// commands.
void Bridge::ReapChildren() {
  for (;;) {
    int status = 0;
    pid_t pid = ::waitpid(-1, &status, WNOHANG);
    if (pid <= 0) return;
    if (children_ > 0) --children_;
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
      Log("modemswitch-request (pid " + std::to_string(pid) + ") ended with exit code " +
          std::to_string(WEXITSTATUS(status)));
    } else if (WIFSIGNALED(status)) {
      Log("modemswitch-request (pid " + std::to_string(pid) + ") killed by signal " +
          std::to_string(WTERMSIG(status)));
    }
  }
}

// On failure running_ and on_ keep their last values, so callers must look at the result before
// they rely on them, as HandleCommand does.
bool Bridge::RefreshState() {
  platform::LampState state;
  platform::Status status = platform::posix::ReadLampState(setup_.folder, state);
  if (!status.ok()) {
    // Reported once per cause; what was last seen stays published (a
    // re-read follows every change of the file).
    if (status.ToString() != lastReadError_) Log("cannot read the lamp state: " + status.ToString());
    lastReadError_ = status.ToString();
    return false;
  }
  lastReadError_.clear();
  // Logs the first successful read and later changes of running only; switching the lamp is
  // published but not logged here.
  if (!haveState_ || state.running != running_)
    Log(state.running ? "modemswitch is running" : "modemswitch is not running");
  haveState_ = true;
  running_ = state.running;
  on_ = state.on;
  PublishChanges();
  return true;
}

void Bridge::PublishAll() {
  if (!connected_) return;
  Publish(topics_.discovery, DiscoveryConfig(topics_, setup_.uniqueId, setup_.version), true);
  // An empty text equals neither "ON" nor "online", so clearing both makes PublishChanges send
  // both again.
  publishedAvailability_.clear();
  publishedState_.clear();
  PublishChanges();
}

// Sends only what differs from the published texts. After a connection with the lamp on, "ON" and
// "online" go out; a second call without a change sends nothing. Before the first successful read
// nothing is sent, since on_ and running_ are still only defaults.
void Bridge::PublishChanges() {
  if (!connected_ || !haveState_) return;
  std::string state = on_ ? "ON" : "OFF";
  std::string availability = running_ ? "online" : "offline";
  // The state first: Home Assistant shows the entity with it as it becomes available.
  if (state != publishedState_) {
    Publish(topics_.state, state, true);
    publishedState_ = state;
  }
  if (availability != publishedAvailability_) {
    Publish(topics_.availability, availability, true);
    publishedAvailability_ = availability;
  }
}

void Bridge::Publish(const std::string& topic, const std::string& payload, bool retain) {
  // QoS 1; success means the library took the message, not that the broker has it.
  int rc = mosquitto_publish(mosq_, nullptr, topic.c_str(), static_cast<int>(payload.size()), payload.data(), 1, retain);
  if (rc != MOSQ_ERR_SUCCESS) Log("cannot publish on " + topic + ": " + ErrnoText(rc));
}

void Bridge::DrainInotify() {
  alignas(struct inotify_event) char buffer[4096];
  bool relevant = false;
  for (;;) {
    ssize_t n = ::read(inotifyFd_, buffer, sizeof buffer);
    if (n <= 0) break;
    for (char* p = buffer; p < buffer + n;) {
      auto* event = reinterpret_cast<struct inotify_event*>(p);
      // An overflow means the kernel dropped events, perhaps one for the state file, so it counts
      // as a change.
      if (event->mask & IN_Q_OVERFLOW) relevant = true;
      if (event->len > 0 && std::strcmp(event->name, platform::kLampStateFileName) == 0) relevant = true;
      if (event->mask & IN_IGNORED) Log("the folder " + setup_.folder + " is gone; no more state changes are seen");
      // Records vary in length: the header is followed by len bytes of name, padding included.
      p += sizeof(struct inotify_event) + event->len;
    }
  }
  if (!relevant) return;
  RefreshState();
  auto now = Clock::now();
  // Replaces reads still pending, so a burst of changes is followed by one pair of re-reads, 100
  // and 1000 ms after the last. Run relies on the ascending order and looks only at the front.
  settleReads_ = {now + std::chrono::milliseconds(100), now + std::chrono::milliseconds(1000)};
}

void Bridge::DrainSignals() {
  struct signalfd_siginfo info;
  while (::read(signalFd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    if (info.ssi_signo == SIGCHLD) {
      ReapChildren();
    } else {
      // Any other signal in the mask, SIGHUP included, ends the loop in Run.
      Log("stopping on signal " + std::to_string(info.ssi_signo));
      stop_ = true;
    }
  }
}

int Bridge::Run(bool check) {
  check_ = check;
  if (!SetUp()) return exitCode_ != kExitOk ? exitCode_ : kExitInternal;
  // Read before connecting, so that OnConnect already has a state to publish.
  if (!check_) RefreshState();
  Connect();
  while (!stop_) {
    auto now = Clock::now();
    if (check_ && checkDone_) break;
    if (check_ && now - connectStarted_ > kCheckTimeout) {
      std::printf("not connected: the broker at %s:%d did not answer in %d s\n", setup_.settings.host.c_str(),
                  setup_.settings.port, static_cast<int>(kCheckTimeout.count()));
      exitCode_ = kExitUnreachable;
      break;
    }
    if (connecting_ && now - connectStarted_ > kConnackTimeout) {
      mosquitto_disconnect(mosq_);
      ConnectionLost("the broker did not answer the connection");
    }
    if (!connected_ && !connecting_ && now >= reconnectAt_) {
      Connect();
      continue;
    }
    if (!settleReads_.empty() && now >= settleReads_.front()) {
      settleReads_.erase(settleReads_.begin());
      RefreshState();
    }

    // Wake for the next due thing, and at least once a second for the
    // connection's keep-alive bookkeeping.
    auto due = now + std::chrono::seconds(1);
    // The earliest due time wins: with a re-read due in 100 ms poll waits 100 ms, not the full
    // second.
    if (!connected_ && !connecting_) due = std::min(due, reconnectAt_);
    if (!settleReads_.empty()) due = std::min(due, settleReads_.front());
    int timeout = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count());
    if (timeout < 0) timeout = 0;

    struct pollfd fds[3];
    int count = 0;
    fds[count++] = {signalFd_, POLLIN, 0};
    fds[count++] = {inotifyFd_, POLLIN, 0};
    // Asked for anew in each round, because a reconnection opens another socket.
    int sock = (connected_ || connecting_) ? mosquitto_socket(mosq_) : -1;
    if (sock >= 0) {
      short events = POLLIN;
      if (mosquitto_want_write(mosq_)) events |= POLLOUT;
      fds[count++] = {sock, events, 0};
    }
    int n = ::poll(fds, static_cast<nfds_t>(count), timeout);
    if (n < 0 && errno != EINTR) {
      Log(std::string("poll: ") + std::strerror(errno));
      exitCode_ = kExitInternal;
      break;
    }
    // revents is looked at only when n is positive; after an interrupted poll it cannot be relied
    // on. Signals come first, so a stop is seen before the broker's socket is served.
    if (n > 0 && (fds[0].revents & POLLIN)) DrainSignals();
    if (n > 0 && (fds[1].revents & POLLIN)) DrainInotify();
    if (sock >= 0 && !stop_) {
      int rc = MOSQ_ERR_SUCCESS;
      if (n > 0 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) rc = mosquitto_loop_read(mosq_, 1);
      if (rc == MOSQ_ERR_SUCCESS && n > 0 && (fds[2].revents & POLLOUT)) rc = mosquitto_loop_write(mosq_, 1);
      // Runs in every round with a socket, even after a mere timeout, as the keep-alive depends on
      // it.
      if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_loop_misc(mosq_);
      // The library may already have called OnDisconnect during the calls above. That clears both
      // flags, and the test keeps the loss from being handled twice.
      if (rc != MOSQ_ERR_SUCCESS && !stop_ && (connected_ || connecting_))
        ConnectionLost("lost the broker: " + ErrnoText(rc));
    }
  }

  if (check_) {
    if (checkDone_) {
      const Settings& s = setup_.settings;
      platform::LampState state;
      platform::Status status = platform::posix::ReadLampState(setup_.folder, state);
      std::printf("connected to %s:%d%s%s\n", s.host.c_str(), s.port, s.username.empty() ? "" : " as ",
                  s.username.c_str());
      std::printf("folder: %s\n", setup_.folder.c_str());
      if (!status.ok())
        std::printf("modemswitch: cannot read the lamp state: %s\n", status.ToString().c_str());
      else
        std::printf("modemswitch: %s\n", !state.running ? "not running" : state.on ? "running, lamp on" : "running, lamp off");
      std::printf("state topic: %s\ncommand topic: %s\navailability topic: %s\ndiscovery topic: %s\n",
                  topics_.state.c_str(), topics_.command.c_str(), topics_.availability.c_str(),
                  topics_.discovery.c_str());
      stop_ = true;  // the disconnection that follows is ours
      mosquitto_disconnect(mosq_);
      exitCode_ = kExitOk;
    }
    std::fflush(stdout);
    return exitCode_;
  }

  // Also reached by a break, so it is set here to keep OnDisconnect from scheduling a new attempt.
  stop_ = true;
  if (connected_) {
    // A planned stop says offline itself; the will is for a death.
    Publish(topics_.availability, "offline", true);
    // At most 20 writes, so a stuck connection cannot hold up the exit for ever.
    for (int i = 0; i < 20 && mosquitto_want_write(mosq_); ++i) {
      if (mosquitto_loop_write(mosq_, 1) != MOSQ_ERR_SUCCESS) break;
    }
    mosquitto_disconnect(mosq_);
  }
  return exitCode_;
}

}  // namespace mqtt_bridge
