#include "modemswitch-mqtt/discovery.h"

namespace mqtt_bridge {

namespace {

using platform::JsonObject;

std::string OnOff(bool on) { return on ? "ON" : "OFF"; }

void SwitchFields(JsonObject& j, const Announcement& a) {
  j.Null("name");  // the entity takes the device's name
  if (a.deviceClass == DeviceClass::Switch) j.String("device_class", "switch");
  if (a.deviceClass == DeviceClass::Outlet) j.String("device_class", "outlet");
  j.String("icon", "mdi:lightbulb");
  j.String("payload_on", "ON").String("payload_off", "OFF").String("state_on", "ON").String("state_off", "OFF");
  // The state shows only what modemswitch reports, never what was asked.
  j.Bool("optimistic", false).Int("qos", 1).Bool("retain", false);
}

void ProblemFields(JsonObject& j, const Announcement& a) {
  j.String("name", a.problemName);
  j.String("device_class", "problem").String("entity_category", "diagnostic");
  j.String("payload_on", "ON").String("payload_off", "OFF").Int("qos", 1);
}

}  // namespace

const std::vector<Entity> kEntities = {
    {"switch", "", "", &Topics::switchConfig,
     &Topics::state, "/state", [](const platform::LampState& s) { return OnOff(s.on); },
     &Topics::attributes, "/attributes", LampAttributes,
     &Topics::command, "/set", SwitchFields},
    {"binary_sensor", "_problem", "/problem", &Topics::problemConfig,
     &Topics::problem, "/problem", [](const platform::LampState& s) { return OnOff(!s.error.empty()); },
     &Topics::problemAttributes, "/problem/attributes", ProblemAttributes,
     nullptr, nullptr, ProblemFields},
};

Topics MakeTopics(const std::string& topicPrefix, const std::string& discoveryPrefix, const std::string& haStatusTopic,
                  const std::string& uniqueId, const std::string& legacyId) {
  Topics t;
  for (const Entity& e : kEntities) {
    t.*e.config = discoveryPrefix + "/" + e.component + "/" + uniqueId + e.configPath + "/config";
    t.*e.state = topicPrefix + e.statePath;
    t.*e.attributes = topicPrefix + e.attributesPath;
    if (e.command) t.*e.command = topicPrefix + e.commandPath;
  }
  t.availability = topicPrefix + "/availability";
  if (!legacyId.empty() && legacyId != uniqueId) t.legacyConfig = discoveryPrefix + "/switch/" + legacyId + "/config";
  t.haStatus = haStatusTopic;
  return t;
}

std::string DiscoveryRecord(const Entity& e, const Topics& topics, const Announcement& a) {
  JsonObject j;
  e.fields(j, a);
  j.String("unique_id", a.uniqueId + e.idSuffix);
  j.String("default_entity_id", std::string(e.component) + "." + a.entity + e.idSuffix);
  if (e.command) j.String("command_topic", topics.*e.command);
  j.String("state_topic", topics.*e.state);
  j.String("json_attributes_topic", topics.*e.attributes);
  j.String("availability_topic", topics.availability);
  j.String("payload_available", "online").String("payload_not_available", "offline");
  // One device for every entity, so that Home Assistant shows them together.
  JsonObject device;
  device.Strings("identifiers", {a.uniqueId});
  device.String("name", a.deviceName);
  device.String("model", a.model);
  device.String("manufacturer", "modemswitch");
  device.String("sw_version", a.version);
  j.Object("device", device);
  JsonObject origin;
  origin.String("name", "modemswitch-mqtt").String("sw_version", a.version);
  if (!a.supportUrl.empty()) origin.String("support_url", a.supportUrl);
  j.Object("origin", origin);
  return j.Text();
}

std::string SwitchConfig(const Topics& topics, const Announcement& a) {
  return DiscoveryRecord(kEntities[0], topics, a);
}

std::string ProblemConfig(const Topics& topics, const Announcement& a) {
  return DiscoveryRecord(kEntities[1], topics, a);
}

std::string LampAttributes(const platform::LampState& state) {
  return JsonObject().StringOrNull("since", state.since).Text();
}

std::string ProblemAttributes(const platform::LampState& state) {
  return JsonObject().StringOrNull("message", state.error).Text();
}

std::vector<std::string> RetainedTopics(const Topics& topics, bool haveUniqueId) {
  std::vector<std::string> all;
  if (haveUniqueId)
    for (const Entity& e : kEntities) all.push_back(topics.*e.config);
  if (!topics.legacyConfig.empty()) all.push_back(topics.legacyConfig);
  for (const Entity& e : kEntities) {
    all.push_back(topics.*e.state);
    all.push_back(topics.*e.attributes);
  }
  all.push_back(topics.availability);
  return all;
}

}  // namespace mqtt_bridge
