#include "modemswitch-mqtt/bridge_service.h"

#include <algorithm>

namespace mqtt_bridge {

BridgeService::BridgeService(BridgeParts parts, RequestRunner& runner)
    : p_(parts),
      identity_(parts.setup.identity),
      follower_(parts.state, parts.log, parts.say, parts.setup.folder),
      announcer_(parts.topics,
                 MakeAnnouncement(parts.setup.settings, identity_.uniqueId, identity_.entity, parts.setup.version,
                                  parts.setup.supportUrl, parts.say),
                 parts.client, parts.log, parts.say),
      queue_(runner, parts.log, parts.say, [this] {
        // Not knowing whether modemswitch runs, a request could fire later.
        if (!Refresh()) return CommandQueue::Gate::Unreadable;
        return follower_.Running() ? CommandQueue::Gate::Open : CommandQueue::Gate::NotRunning;
      }) {}

void BridgeService::Start(Clock::time_point now) {
  now_ = now;
  Refresh();
  p_.link.Start(now);
}

// ---- the connection ---------------------------------------------------------------

void BridgeService::LinkUp() {
  pendingSubscriptions_.clear();
  subscriptionsDone_ = false;
  subscriptionRefused_ = false;
  announceAt_.reset();
  // Until the entity is decided, the record of an earlier version tells
  // whether this is an upgrade. It is asked for first: a broker sends a
  // topic's retained message after that subscription's acknowledgement and
  // before it handles the next request, so by the last acknowledgement the
  // record, if any, is here.
  std::vector<std::string> wanted;
  if (identity_.entity.empty() && !p_.topics.legacyConfig.empty()) wanted.push_back(p_.topics.legacyConfig);
  wanted.push_back(p_.topics.command);
  wanted.push_back(p_.topics.haStatus);
  for (const std::string& topic : wanted) {
    const int id = p_.client.Subscribe(topic);
    if (id < 0) {
      p_.link.Drop(now_, p_.say({"подписка на {topic} не отправлена", "cannot ask for {topic}"}, {{"topic", topic}}));
      return;
    }
    pendingSubscriptions_.emplace_back(id, topic);
  }
  Refresh();
}

void BridgeService::LinkGaveUp(BrokerLink::GiveUp, const std::string&) { p_.outcome.Finish(kExitRefused); }

void BridgeService::Lost(Clock::time_point now, const std::string& why) {
  now_ = now;
  if (p_.link.Down()) return;
  if (stopping_) {
    p_.outcome.Finish(p_.outcome.exitCode);
    return;
  }
  p_.link.Lost(now, why);
}

void BridgeService::Subscribed(int messageId, bool granted) {
  if (!p_.link.Up()) return;
  auto it = std::find_if(pendingSubscriptions_.begin(), pendingSubscriptions_.end(),
                         [&](const auto& s) { return s.first == messageId; });
  if (it == pendingSubscriptions_.end()) return;
  if (!granted) {
    subscriptionRefused_ = true;
    p_.log.Log(p_.say({"брокер отказал в подписке на {topic} (проверьте права пользователя на брокере); выключатель "
                       "отмечен как недоступный",
                       "the broker refused the subscription to {topic} (check the user's rights on the broker); the "
                       "switch is marked unavailable"},
                      {{"topic", it->second}}));
  }
  pendingSubscriptions_.erase(it);
  if (pendingSubscriptions_.empty()) {
    subscriptionsDone_ = true;
    DecideEntity();
    PublishAll();
  }
}

void BridgeService::DecideEntity() {
  if (!identity_.entity.empty()) return;
  identity_.entity = legacySeen_ ? identity_.legacyId : identity_.uniqueId;
  announcer_.SetEntity(identity_.entity);
  const platform::Status saved =
      p_.setup.saveIdentity ? p_.setup.saveIdentity(identity_) : platform::Status::Ok();
  if (!saved.ok()) {
    p_.log.Log(p_.say({"файл {file} не записан: {cause}", "cannot write {file}: {cause}"},
                      {{"file", p_.setup.folder + kIdentityFileName}, {"cause", p_.say.Cause(saved)}}));
    return;  // the earlier version's record stays: the next start decides the same way
  }
  if (legacySeen_) {
    // The earlier version's record goes, so that its entity id is free for
    // this one: the user's automations keep working.
    announcer_.Publish(p_.topics.legacyConfig, "", true);
    announceAt_ = now_ + kHandOver;
    p_.log.Log(p_.say({"запись прежней версии в теме {topic} удалена; выключатель сохраняет идентификатор "
                       "switch.{entity}",
                       "replaced the earlier version's record at {topic}; the switch keeps switch.{entity}"},
                      {{"topic", p_.topics.legacyConfig}, {"entity", identity_.entity}}));
  }
}

void BridgeService::Delivered(int messageId) {
  if (stopping_ && messageId == goodbyeId_) End();
}

void BridgeService::Received(Clock::time_point now, const std::string& topic, const std::string& payload,
                             bool retained) {
  now_ = now;
  if (topic == p_.topics.command) {
    queue_.Received(now, topic, payload, retained);
  } else if (topic == p_.topics.haStatus) {
    // Home Assistant came (back) up: it wants the discovery records again.
    if (payload == "online") PublishAll();
  } else if (!p_.topics.legacyConfig.empty() && topic == p_.topics.legacyConfig) {
    if (!payload.empty()) legacySeen_ = true;
  }
}

// ---- what is published --------------------------------------------------------------

bool BridgeService::Available() const { return follower_.Running() && !subscriptionRefused_; }

bool BridgeService::Announcing() const { return p_.link.Up() && subscriptionsDone_ && !announceAt_; }

void BridgeService::PublishAll() {
  if (Announcing()) announcer_.PublishAll(follower_, Available());
}

void BridgeService::PublishChanges() {
  if (Announcing()) announcer_.PublishChanges(follower_, Available());
}

bool BridgeService::Refresh() {
  const bool read = follower_.Read();
  PublishChanges();
  return read;
}

// ---- the state file and the request tool ----------------------------------------------

void BridgeService::StateChanged(Clock::time_point now) {
  now_ = now;
  follower_.Changed(now);
  PublishChanges();
}

void BridgeService::FolderGone(Clock::time_point now) {
  now_ = now;
  if (follower_.FolderGone()) PublishChanges();
}

void BridgeService::FolderBack(Clock::time_point now) {
  now_ = now;
  if (follower_.FolderBack(now)) PublishChanges();
}

void BridgeService::RequestEnded(Clock::time_point now, int id, RequestEnd end) {
  now_ = now;
  if (!queue_.Ended(id, end)) return;
  Refresh();
  queue_.RunNext(now);
}

// ---- time and the end ------------------------------------------------------------------

void BridgeService::End() {
  p_.link.Close();
  p_.outcome.Finish(p_.outcome.exitCode);
}

void BridgeService::Tick(Clock::time_point now) {
  now_ = now;
  if (stopping_) {
    if (now >= goodbyeDeadline_) End();
    return;
  }
  p_.link.Tick(now);
  if (p_.outcome.finished) return;
  if (announceAt_ && now >= *announceAt_) {
    announceAt_.reset();
    PublishAll();
  }
  if (follower_.Tick(now)) PublishChanges();
  queue_.Tick(now);
}

Clock::time_point BridgeService::NextDue() const {
  if (stopping_) return goodbyeDeadline_;
  Clock::time_point due = std::min({p_.link.NextDue(), follower_.NextDue(), queue_.NextDue()});
  if (announceAt_) due = std::min(due, *announceAt_);
  return due;
}

void BridgeService::Stop(Clock::time_point now) {
  now_ = now;
  if (stopping_) return;
  stopping_ = true;
  queue_.Stop();
  if (p_.link.Up()) {
    // A polite disconnection keeps the will to the broker: "offline" is
    // said here, and the broker's receipt is waited for a moment.
    goodbyeId_ = p_.client.Publish(p_.topics.availability, "offline", true);
    goodbyeDeadline_ = now + kGoodbyeTimeout;
    if (goodbyeId_ >= 0) return;
  }
  End();
}

}  // namespace mqtt_bridge
