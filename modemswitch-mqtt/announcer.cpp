#include "modemswitch-mqtt/announcer.h"

namespace mqtt_bridge {

Announcement MakeAnnouncement(const Settings& s, const std::string& uniqueId, const std::string& entity,
                              const std::string& version, const std::string& supportUrl, const Voice& say) {
  Announcement a;
  a.uniqueId = uniqueId;
  a.entity = entity;
  a.deviceName = !s.deviceName.empty() ? s.deviceName : say({"Модем-выключатель", "Modem Switch"});
  a.problemName = say({"Ошибка порта", "Port error"});
  a.model = say({"modemswitch (реле через аналоговый модем)", "modemswitch (relay on an analog modem)"});
  a.deviceClass = s.deviceClass;
  a.version = version;
  a.supportUrl = supportUrl;
  return a;
}

void Announcer::Publish(const std::string& topic, const std::string& payload, bool retain) {
  if (client_.Publish(topic, payload, retain) < 0)
    log_.Log(say_({"не удалось опубликовать {topic}", "cannot publish on {topic}"}, {{"topic", topic}}));
}

void Announcer::PublishAll(const StateFollower& state, bool available) {
  for (const Entity& e : kEntities) Publish(topics_.*e.config, DiscoveryRecord(e, topics_, announcement_), true);
  published_.clear();
  PublishChanges(state, available);
}

void Announcer::PublishChanged(const std::string& topic, const std::string& payload) {
  auto it = published_.find(topic);
  if (it != published_.end() && it->second == payload) return;
  Publish(topic, payload, true);
  published_[topic] = payload;
}

void Announcer::PublishChanges(const StateFollower& state, bool available) {
  // The state first: Home Assistant shows the entity with it as it becomes
  // available.
  if (state.HaveRead()) {
    for (const Entity& e : kEntities) {
      PublishChanged(topics_.*e.state, e.statePayload(state.lamp()));
      PublishChanged(topics_.*e.attributes, e.attributesPayload(state.lamp()));
    }
  }
  PublishChanged(topics_.availability, available ? "online" : "offline");
}

}  // namespace mqtt_bridge
