#pragma once
// The bridge as a service: on each connection it subscribes to the command
// topic and Home Assistant's status topic, decides the entity once (keeping
// an earlier version's entity id on an upgrade), publishes the records, the
// state, the attributes and the availability (a refused subscription is
// logged and the relay reported unavailable); it follows the state file,
// runs the commands, and on a planned stop publishes "offline" itself (a
// polite disconnection keeps the will), waits a moment for the broker to
// have it, and ends.

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "modemswitch-mqtt/announcer.h"
#include "modemswitch-mqtt/bridge_driver.h"
#include "modemswitch-mqtt/command_queue.h"
#include "modemswitch-mqtt/state_follower.h"

namespace mqtt_bridge {

class BridgeService : public BridgeDriver {
 public:
  // A planned stop waits this long for the broker to have "offline".
  static constexpr std::chrono::milliseconds kGoodbyeTimeout{500};
  // After clearing an earlier version's record, Home Assistant is given
  // this long to remove that entity (and free its entity id) before the
  // switch is announced under the same id.
  static constexpr std::chrono::seconds kHandOver{2};

  BridgeService(BridgeParts parts, RequestRunner& runner);

  void Start(Clock::time_point now) override;
  void Tick(Clock::time_point now) override;
  Clock::time_point NextDue() const override;
  void Stop(Clock::time_point now) override;

  void LinkUp() override;
  void LinkGaveUp(BrokerLink::GiveUp why, const std::string& text) override;
  void Lost(Clock::time_point now, const std::string& why) override;
  void Subscribed(int messageId, bool granted) override;
  void Delivered(int messageId) override;
  void Received(Clock::time_point now, const std::string& topic, const std::string& payload, bool retained) override;

  void StateChanged(Clock::time_point now) override;
  void FolderGone(Clock::time_point now) override;
  void FolderBack(Clock::time_point now) override;
  void RequestEnded(Clock::time_point now, int id, RequestEnd end) override;
  int RunningRequest() const override { return queue_.Running(); }

 private:
  void DecideEntity();
  bool Announcing() const;
  void PublishAll();
  void PublishChanges();
  bool Available() const;
  // Reads the state file and publishes what changed.
  bool Refresh();
  void End();

  BridgeParts p_;
  Identity identity_;
  StateFollower follower_;
  Announcer announcer_;
  CommandQueue queue_;

  // This connection.
  std::vector<std::pair<int, std::string>> pendingSubscriptions_;
  bool subscriptionsDone_ = false;
  bool subscriptionRefused_ = false;
  bool legacySeen_ = false;
  std::optional<Clock::time_point> announceAt_;  // the hand-over's end

  // The planned stop.
  bool stopping_ = false;
  Clock::time_point goodbyeDeadline_{};
  int goodbyeId_ = -1;
};

}  // namespace mqtt_bridge
