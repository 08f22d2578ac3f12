#pragma once
// One way of running the bridge over its link to the broker: the service
// (bridge_service.h), or one of the one-shot drivers, --check and --remove
// (one_shot.h). BridgeCore picks one at the start and hands it the events.

#include <chrono>
#include <functional>
#include <string>

#include "modemswitch-mqtt/bridge_config.h"
#include "modemswitch-mqtt/broker_link.h"
#include "modemswitch-mqtt/command_queue.h"
#include "modemswitch-mqtt/discovery.h"
#include "modemswitch-mqtt/identity.h"
#include "modemswitch-mqtt/state_follower.h"

namespace mqtt_bridge {

struct CoreSetup {
  enum class Mode { Run, Check, Remove };
  Mode mode = Mode::Run;
  Settings settings;
  std::string folder;  // for messages
  Identity identity;   // uniqueId empty: --remove without an identity file
  std::string version;
  std::string supportUrl;  // "": the records name none
  bool russian = false;
  // Records the entity once decided (mqtt-id.ini); null: nothing is kept.
  std::function<platform::Status(const Identity&)> saveIdentity;
};

// How the bridge ends.
struct Outcome {
  bool finished = false;
  int exitCode = kExitOk;
  void Finish(int code) {
    finished = true;
    exitCode = code;
  }
};

// What every driver works with.
struct BridgeParts {
  const CoreSetup& setup;
  Voice say;
  const Topics& topics;
  MqttClient& client;
  BrokerLink& link;
  StateSource& state;
  LogSink& log;
  Outcome& outcome;
};

class BridgeDriver : public BrokerLink::Listener {
 public:
  // The time of the client's event about to be handed over.
  void SetNow(Clock::time_point now) { now_ = now; }

  virtual void Start(Clock::time_point now) = 0;
  virtual void Tick(Clock::time_point now) = 0;
  virtual Clock::time_point NextDue() const = 0;
  // A signal asked for the end.
  virtual void Stop(Clock::time_point now) = 0;

  // The client's events beside the link's own.
  virtual void Lost(Clock::time_point now, const std::string& why) = 0;
  virtual void Subscribed(int messageId, bool granted) { (void)messageId, (void)granted; }
  virtual void Delivered(int messageId) = 0;
  virtual void Received(Clock::time_point now, const std::string& topic, const std::string& payload, bool retained) {
    (void)now, (void)topic, (void)payload, (void)retained;
  }

  // The service's own events: the state file and the request tool.
  virtual void StateChanged(Clock::time_point now) { (void)now; }
  virtual void FolderGone(Clock::time_point now) { (void)now; }
  virtual void FolderBack(Clock::time_point now) { (void)now; }
  virtual void RequestEnded(Clock::time_point now, int id, RequestEnd end) { (void)now, (void)id, (void)end; }
  virtual int RunningRequest() const { return -1; }

 protected:
  Clock::time_point now_{};
};

}  // namespace mqtt_bridge
