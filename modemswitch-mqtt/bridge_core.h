#pragma once
// The bridge's logic, the same in the service and in the tests: a machine
// driven by events (the connection's, the state file's, the request tool's
// and the clock's), each with the time it happened, that answers through
// four small interfaces. It never waits and never reads a clock itself, so
// a test plays any order of faults on a virtual clock.
//
// What it does:
//   - keeps one connection to the broker: a new attempt 1 s, 2 s, then every
//     4 s after a failure; an attempt the broker has not answered in 10 s is
//     given up (once); MQTT 5 first, MQTT 3.1.1 when the broker says it
//     speaks only that; credentials refused end the bridge only before the
//     first good connection, later they are tried again;
//   - on a connection: subscribes to the command topic and Home Assistant's
//     status topic, publishes the discovery records, the state, the
//     attributes and the availability; a refused subscription is logged and
//     the relay reported unavailable;
//   - follows the state file (a change, and reads 100 ms and 1 s after it);
//   - runs one request tool at a time, in the order the commands came; a
//     newer command replaces one still waiting; each run has a deadline,
//     after which the tool is killed;
//   - on a planned stop publishes "offline" itself (a polite disconnection
//     keeps the will), waits a moment for the broker to have it, and ends.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "modemswitch-mqtt/bridge_config.h"
#include "modemswitch-mqtt/bridge_logic.h"
#include "modemswitch-mqtt/identity.h"
#include "modemswitch-mqtt/mqtt_client.h"
#include "platform/common/messages.h"
#include "platform/lamp_state.h"
#include "platform/status.h"

namespace mqtt_bridge {

using Clock = std::chrono::steady_clock;

// Runs modemswitch-request with a verb; the end of a run comes back as
// BridgeCore::RequestEnded.
class RequestRunner {
 public:
  virtual ~RequestRunner() = default;
  // The run's id (its process id), or -1 with error set.
  virtual int Start(Command command, std::string& error) = 0;
  virtual void Kill(int id) = 0;
};

struct StateRead {
  platform::Status status;
  platform::LampState state;
  bool present = false;  // the file exists (a missing file reads as not running)
};

class StateSource {
 public:
  virtual ~StateSource() = default;
  virtual StateRead Read() = 0;
};

class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void Log(const std::string& line) = 0;     // the service's log (standard error)
  virtual void Report(const std::string& line) = 0;  // --check's and --remove's answer (standard output)
};

struct CoreSetup {
  enum class Mode { Run, Check, Remove };
  Mode mode = Mode::Run;
  Settings settings;
  std::string folder;  // for messages
  Identity identity;   // uniqueId empty: --remove without an identity file
  std::string version;
  std::string supportUrl;
  bool russian = false;
  // Records the entity once decided (mqtt-id.ini); null: nothing is kept.
  std::function<platform::Status(const Identity&)> saveIdentity;
};

// How the request tool's end is told.
struct RequestEnd {
  bool exited = true;  // false: killed by a signal
  int code = 0;        // exit code or signal number
};

class BridgeCore : public MqttEvents {
 public:
  // An attempt the broker has not answered in this time is given up.
  static constexpr std::chrono::seconds kAnswerTimeout{10};
  // A run of the request tool that has not ended by then is killed. The
  // tool's own longest run: up to 10 s for the folder's lock, its --wait of
  // 10 s counted from its start, then up to 10 s more for the lock to take
  // an unanswered request back; a kill before that could leave the request
  // pending.
  static constexpr std::chrono::seconds kRequestDeadline{25};
  // --check and --remove give up after this.
  static constexpr std::chrono::seconds kOneShotTimeout{10};
  // A planned stop waits this long for the broker to have "offline".
  static constexpr std::chrono::milliseconds kGoodbyeTimeout{500};
  // After clearing an earlier version's record, Home Assistant is given
  // this long to remove that entity (and free its entity id) before the
  // switch is announced under the same id.
  static constexpr std::chrono::seconds kHandOver{2};

  BridgeCore(CoreSetup setup, MqttClient& client, RequestRunner& runner, StateSource& state, LogSink& log);

  void Start(Clock::time_point now);

  // The clock: call when NextDue() has come (or any time; early calls do nothing).
  void Tick(Clock::time_point now);
  Clock::time_point NextDue() const;

  // The state file or its folder changed.
  void StateChanged(Clock::time_point now);
  // The files folder went away (deleted, unmounted) or came back.
  void FolderGone(Clock::time_point now);
  void FolderBack(Clock::time_point now);
  void RequestEnded(Clock::time_point now, int id, RequestEnd end);

  // A signal asked for the end.
  void Stop(Clock::time_point now);
  bool Finished() const { return finished_; }
  int ExitCode() const { return exitCode_; }
  // The run of the request tool under way (-1: none), for the last reaping.
  int RunningRequest() const { return request_ ? request_->id : -1; }

  // MqttEvents; the loop sets now_ before each (SetNow).
  void SetNow(Clock::time_point now) { now_ = now; }
  void Answered(int reason) override;
  void Lost(const std::string& why) override;
  void Subscribed(int messageId, bool granted) override;
  void Delivered(int messageId) override;
  void Received(const std::string& topic, const std::string& payload, bool retained) override;

  const Topics& topics() const { return topics_; }

 private:
  enum class Link { Down, Connecting, Up };

  std::string Say(const platform::Text& text, platform::Fill fill = {}) const;
  std::string Broker() const;
  void Log(const std::string& line) { log_.Log(line); }
  void Finish(int code);

  void StartAttempt();
  void AttemptFailed(const std::string& why);
  void OnUp();
  void SubscriptionsDone();
  void DecideEntity();
  bool Announcing() const;
  void PublishAll();
  void PublishChanges();
  void Publish(const std::string& topic, const std::string& payload, bool retain);
  std::string Availability() const;
  bool RefreshState();
  void Command(const std::string& payload, bool retained);
  void RunNext();
  void OneShotDone();
  void Report(const std::string& line) { log_.Report(line); }

  CoreSetup setup_;
  Topics topics_;
  Announcement announcement_;
  MqttClient& client_;
  RequestRunner& runner_;
  StateSource& state_;
  LogSink& log_;
  Clock::time_point now_{};

  // The connection.
  Link link_ = Link::Down;
  Protocol protocol_ = Protocol::Mqtt5;
  Clock::time_point attemptStarted_{};
  Clock::time_point reconnectAt_{};
  Backoff backoff_;
  bool everUp_ = false;
  std::vector<std::pair<int, std::string>> pendingSubscriptions_;
  bool subscriptionsDone_ = false;
  bool subscriptionRefused_ = false;
  bool legacySeen_ = false;
  std::optional<Clock::time_point> announceAt_;  // the hand-over's end

  // What the state file said at the last read.
  bool readOk_ = false;
  bool present_ = false;
  bool folderPresent_ = true;
  platform::LampState lamp_;
  std::string lastReadError_;
  bool haveRead_ = false;
  std::optional<Clock::time_point> settleFirst_;
  std::optional<Clock::time_point> settleSecond_;

  // What this connection has published.
  std::string publishedState_, publishedAttributes_, publishedProblem_, publishedProblemAttributes_,
      publishedAvailability_;

  // The request tool: the run under way and the newest command waiting.
  struct Run {
    int id;
    mqtt_bridge::Command command;
    Clock::time_point deadline;
    bool killed = false;
  };
  std::optional<Run> request_;
  std::optional<mqtt_bridge::Command> waiting_;

  // --check, --remove and the planned stop.
  Clock::time_point oneShotDeadline_{};
  // The last failure to connect that was logged, and when: the same
  // failure every 4 s is logged once a minute.
  std::string lastFailure_;
  Clock::time_point lastFailureLogged_{};
  int pendingDeliveries_ = 0;
  bool stopping_ = false;
  Clock::time_point goodbyeDeadline_{};
  int goodbyeId_ = -1;
  bool finished_ = false;
  int exitCode_ = kExitOk;
};

}  // namespace mqtt_bridge
