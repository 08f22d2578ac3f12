#pragma once
// The one-shot drivers over the broker link: --check connects once, reports
// what it sees and ends; --remove connects once, clears every retained topic
// of the relay, waits for the broker to have them, and ends. Either gives up
// after kOneShotTimeout, and a failure to connect is their answer.

#include <chrono>
#include <string>

#include "modemswitch-mqtt/bridge_driver.h"

namespace mqtt_bridge {

class OneShot : public BridgeDriver {
 public:
  // --check and --remove give up after this.
  static constexpr std::chrono::seconds kOneShotTimeout{10};

  explicit OneShot(BridgeParts parts) : p_(parts) {}

  void Start(Clock::time_point now) override;
  void Tick(Clock::time_point now) override;
  Clock::time_point NextDue() const override;
  void Stop(Clock::time_point now) override;
  void LinkGaveUp(BrokerLink::GiveUp why, const std::string& text) override;
  void Lost(Clock::time_point now, const std::string& why) override;
  void Delivered(int messageId) override { (void)messageId; }

 protected:
  void Report(const std::string& line) { p_.log.Report(line); }
  // Done: the answer is given.
  void Done();

  BridgeParts p_;

 private:
  Clock::time_point deadline_{};
};

class CheckDriver : public OneShot {
 public:
  using OneShot::OneShot;
  void LinkUp() override;
};

class RemoveDriver : public OneShot {
 public:
  using OneShot::OneShot;
  void LinkUp() override;
  void Delivered(int messageId) override;

 private:
  void Removed();
  int pendingDeliveries_ = 0;
};

}  // namespace mqtt_bridge
