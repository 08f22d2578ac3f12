#pragma once
// What the service has published on this connection: the discovery record
// of every entity (discovery.h), then each entity's state and attributes and
// the availability, each published again only when it changed.

#include <map>
#include <string>

#include "modemswitch-mqtt/bridge_config.h"
#include "modemswitch-mqtt/discovery.h"
#include "modemswitch-mqtt/state_follower.h"

namespace mqtt_bridge {

// The announcement of the relay as the settings and the identity make it.
Announcement MakeAnnouncement(const Settings& settings, const std::string& uniqueId, const std::string& entity,
                              const std::string& version, const std::string& supportUrl, const Voice& say);

class Announcer {
 public:
  Announcer(const Topics& topics, Announcement announcement, MqttClient& client, LogSink& log, Voice say)
      : topics_(topics), announcement_(std::move(announcement)), client_(client), log_(log), say_(say) {}

  void SetEntity(const std::string& entity) { announcement_.entity = entity; }
  // One message; a failure to queue it is logged.
  void Publish(const std::string& topic, const std::string& payload, bool retain);
  // The records, then everything else again (a new connection, Home
  // Assistant back).
  void PublishAll(const StateFollower& state, bool available);
  // What changed since it was last published. While nothing could be read,
  // what was last seen stays.
  void PublishChanges(const StateFollower& state, bool available);

 private:
  void PublishChanged(const std::string& topic, const std::string& payload);

  const Topics& topics_;
  Announcement announcement_;
  MqttClient& client_;
  LogSink& log_;
  Voice say_;
  std::map<std::string, std::string> published_;  // topic: the payload last published
};

}  // namespace mqtt_bridge
