#include "modemswitch-mqtt/bridge_core.h"

namespace mqtt_bridge {

BridgeCore::BridgeCore(CoreSetup setup, MqttClient& client, RequestRunner& runner, StateSource& state, LogSink& log)
    : setup_(std::move(setup)),
      say_(setup_.russian),
      topics_(MakeTopics(setup_.settings.topicPrefix, setup_.settings.discoveryPrefix, setup_.settings.haStatusTopic,
                         setup_.identity.uniqueId, setup_.identity.legacyId)),
      link_(setup_.settings, setup_.folder,
            setup_.mode == CoreSetup::Mode::Run ? BrokerLink::Attempts::UntilStopped : BrokerLink::Attempts::One, say_,
            client, log) {
  const BridgeParts parts{setup_, say_, topics_, client, link_, state, log, outcome_};
  switch (setup_.mode) {
    case CoreSetup::Mode::Run: driver_ = std::make_unique<BridgeService>(parts, runner); break;
    case CoreSetup::Mode::Check: driver_ = std::make_unique<CheckDriver>(parts); break;
    case CoreSetup::Mode::Remove: driver_ = std::make_unique<RemoveDriver>(parts); break;
  }
  link_.SetListener(driver_.get());
}

bool BridgeCore::At(Clock::time_point now) {
  now_ = now;
  driver_->SetNow(now);
  return !outcome_.finished;
}

void BridgeCore::Start(Clock::time_point now) {
  if (At(now)) driver_->Start(now);
}

void BridgeCore::Tick(Clock::time_point now) {
  if (At(now)) driver_->Tick(now);
}

Clock::time_point BridgeCore::NextDue() const {
  return outcome_.finished ? Clock::time_point::max() : driver_->NextDue();
}

void BridgeCore::StateChanged(Clock::time_point now) {
  if (At(now)) driver_->StateChanged(now);
}

void BridgeCore::FolderGone(Clock::time_point now) {
  if (At(now)) driver_->FolderGone(now);
}

void BridgeCore::FolderBack(Clock::time_point now) {
  if (At(now)) driver_->FolderBack(now);
}

void BridgeCore::RequestEnded(Clock::time_point now, int id, RequestEnd end) {
  if (At(now)) driver_->RequestEnded(now, id, end);
}

void BridgeCore::Stop(Clock::time_point now) {
  if (At(now)) driver_->Stop(now);
}

void BridgeCore::Answered(int reason) {
  if (At(now_)) link_.Answered(now_, reason);
}

void BridgeCore::Lost(const std::string& why) {
  if (At(now_)) driver_->Lost(now_, why);
}

void BridgeCore::Subscribed(int messageId, bool granted) {
  if (At(now_)) driver_->Subscribed(messageId, granted);
}

void BridgeCore::Delivered(int messageId) {
  if (At(now_)) driver_->Delivered(messageId);
}

void BridgeCore::Received(const std::string& topic, const std::string& payload, bool retained) {
  if (At(now_)) driver_->Received(now_, topic, payload, retained);
}

}  // namespace mqtt_bridge
