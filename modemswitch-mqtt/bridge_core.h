#pragma once
// The bridge's logic, the same in the service and in the tests: a machine
// driven by events (the connection's, the state file's, the request tool's
// and the clock's), each with the time it happened, that answers through
// four small interfaces. It never waits and never reads a clock itself, so
// a test plays any order of faults on a virtual clock.
//
// It is made of parts with one job each:
//   - BrokerLink (broker_link.h): the attempts, the delays, the protocol's
//     fallback, what a refusal means;
//   - the driver (bridge_driver.h), picked once from the mode: the service
//     (bridge_service.h), or --check or --remove (one_shot.h);
//   - in the service: the Announcer (announcer.h, over the table of entities
//     in discovery.h), the StateFollower (state_follower.h) and the
//     CommandQueue (command_queue.h).
// This class is what the loop drives: it holds the parts and hands each
// event to the one it is for.

#include <chrono>
#include <memory>
#include <string>

#include "modemswitch-mqtt/bridge_driver.h"
#include "modemswitch-mqtt/bridge_service.h"
#include "modemswitch-mqtt/mqtt_client.h"
#include "modemswitch-mqtt/one_shot.h"

namespace mqtt_bridge {

class BridgeCore : public MqttEvents {
 public:
  static constexpr std::chrono::seconds kAnswerTimeout = BrokerLink::kAnswerTimeout;
  static constexpr std::chrono::seconds kRequestDeadline = CommandQueue::kRequestDeadline;
  static constexpr std::chrono::seconds kOneShotTimeout = OneShot::kOneShotTimeout;
  static constexpr std::chrono::milliseconds kGoodbyeTimeout = BridgeService::kGoodbyeTimeout;
  static constexpr std::chrono::seconds kHandOver = BridgeService::kHandOver;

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
  bool Finished() const { return outcome_.finished; }
  int ExitCode() const { return outcome_.exitCode; }
  // The run of the request tool under way (-1: none), for the last reaping.
  int RunningRequest() const { return driver_->RunningRequest(); }

  // MqttEvents; the loop sets the time before each (SetNow).
  void SetNow(Clock::time_point now) { now_ = now; }
  void Answered(int reason) override;
  void Lost(const std::string& why) override;
  void Subscribed(int messageId, bool granted) override;
  void Delivered(int messageId) override;
  void Received(const std::string& topic, const std::string& payload, bool retained) override;

  const Topics& topics() const { return topics_; }

 private:
  // Hands the time to the driver; false once the bridge has ended.
  bool At(Clock::time_point now);

  CoreSetup setup_;
  Voice say_;
  Topics topics_;
  Outcome outcome_;
  BrokerLink link_;
  std::unique_ptr<BridgeDriver> driver_;
  Clock::time_point now_{};
};

}  // namespace mqtt_bridge
