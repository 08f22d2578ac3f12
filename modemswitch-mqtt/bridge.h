#pragma once
// modemswitch-mqtt's service: one thread, one poll loop over the broker's
// socket, an inotify watch on modemswitch's files folder and a signalfd.
//
// What modemswitch shows comes from its lamp state file, read whenever the
// folder reports a change of it (never by polling); switchings are asked
// for through the request tool next to this program, so that there is one
// implementation of writing requests.

#include <chrono>
#include <string>
#include <vector>

#include "modemswitch-mqtt/bridge_config.h"
#include "modemswitch-mqtt/bridge_logic.h"

struct mosquitto;
struct mosquitto_message;
typedef struct mqtt5__property mosquitto_property;

namespace mqtt_bridge {

struct BridgeSetup {
  Settings settings;
  std::string folder;       // ends in "/"
  std::string uniqueId;
  std::string requestTool;  // the path of modemswitch-request
  std::string version;
};

class Bridge {
 public:
  explicit Bridge(BridgeSetup setup);
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Runs until SIGTERM or SIGINT (0), or until the broker refuses the
  // credentials (kExitRefused). With check set: connects once, reports on
  // standard output and returns.
  int Run(bool check);

 private:
  using Clock = std::chrono::steady_clock;

  bool SetUp();
  void Connect();
  void ConnectionLost(const std::string& why);
  // Reads the state file and publishes what changed; false when it could
  // not be read.
  bool RefreshState();
  void PublishAll();
  void PublishChanges();
  void Publish(const std::string& topic, const std::string& payload, bool retain);
  void HandleMessage(const mosquitto_message* message);
  void HandleCommand(const std::string& payload, bool retained);
  void RunRequestTool(Command command);
  void ReapChildren();
  void DrainInotify();
  void DrainSignals();

  static void OnConnect(mosquitto*, void* self, int rc, int flags, const mosquitto_property* props);
  static void OnDisconnect(mosquitto*, void* self, int rc, const mosquitto_property* props);
  static void OnMessage(mosquitto*, void* self, const mosquitto_message* message, const mosquitto_property* props);

  BridgeSetup setup_;
  Topics topics_;
  mosquitto* mosq_ = nullptr;
  int inotifyFd_ = -1;
  int signalFd_ = -1;

  bool connected_ = false;
  bool connecting_ = false;  // the socket is open, the broker has not answered yet
  Clock::time_point reconnectAt_{};
  Clock::time_point connectStarted_{};
  Backoff backoff_;
  bool stop_ = false;
  int exitCode_ = kExitOk;
  bool check_ = false;
  bool checkDone_ = false;

  // What the state file said at the last read.
  bool haveState_ = false;
  bool running_ = false;
  bool on_ = false;
  std::string lastReadError_;
  // Re-reads shortly after a change: the kernel reports a closed file
  // before it drops the closer's lock.
  std::vector<Clock::time_point> settleReads_;

  // What this connection has published.
  std::string publishedAvailability_;
  std::string publishedState_;

  int children_ = 0;
};

}  // namespace mqtt_bridge
