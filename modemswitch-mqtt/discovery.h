#pragma once
// What the bridge announces to Home Assistant, from one table: each entity
// of the relay (the switch, the port-error sensor) is one row of kEntities,
// naming its topics, what it publishes there and the fields of its own
// discovery record. One builder adds to every record what all share (the
// unique id and entity id, the device, the origin, the availability), as
// zigbee2mqtt's discover() does; the topics, the published state, the
// --remove list and the --check report all come from the same rows.
// Adding an entity is one row here and its topics' names in Topics.

#include <string>
#include <vector>

#include "platform/common/json_writer.h"
#include "platform/lamp_state.h"

namespace mqtt_bridge {

struct Topics {
  std::string state;              // prefix/state: ON or OFF, retained
  std::string attributes;         // prefix/attributes: {"since": ...}, retained
  std::string command;            // prefix/set: ON, OFF or TOGGLE
  std::string availability;       // prefix/availability: online or offline, retained; the will
  std::string problem;            // prefix/problem: ON while modemswitch shows a port error, retained
  std::string problemAttributes;  // prefix/problem/attributes: {"message": ...}, retained
  std::string switchConfig;       // discovery prefix/switch/<unique id>/config, retained
  std::string problemConfig;      // discovery prefix/binary_sensor/<unique id>/problem/config, retained
  std::string legacyConfig;       // where versions before 1.1 announced the switch; "" when none
  std::string haStatus;           // Home Assistant's birth and last will (homeassistant/status)
};

Topics MakeTopics(const std::string& topicPrefix, const std::string& discoveryPrefix, const std::string& haStatusTopic,
                  const std::string& uniqueId, const std::string& legacyId);

enum class DeviceClass { None, Switch, Outlet };

// What the discovery records say about the relay.
struct Announcement {
  std::string uniqueId;    // modemswitch_<16 hex digits>
  std::string entity;      // the entity ids' name part: switch.<entity>, binary_sensor.<entity>_problem
  std::string deviceName;  // "Modem Switch" unless mqtt.ini names it
  std::string model = "modemswitch (relay on an analog modem)";  // in the log's language
  std::string problemName;
  DeviceClass deviceClass = DeviceClass::None;
  std::string version;
  std::string supportUrl;  // "": the origin names none
};

// One entity of the relay.
struct Entity {
  const char* component;  // Home Assistant's: switch, binary_sensor
  // Added to the unique id and the entity id ("" or "_problem"), and put
  // between the unique id and "/config" in the record's topic ("" or "/problem").
  const char* idSuffix;
  const char* configPath;
  std::string Topics::*config;
  // Its retained state and attributes, below the topic prefix, and what they hold.
  std::string Topics::*state;
  const char* statePath;
  std::string (*statePayload)(const platform::LampState&);
  std::string Topics::*attributes;
  const char* attributesPath;
  std::string (*attributesPayload)(const platform::LampState&);
  // The commands it takes (null: none), below the topic prefix.
  std::string Topics::*command;
  const char* commandPath;
  // The fields of its record that are its own.
  void (*fields)(platform::JsonObject& record, const Announcement& a);
};

// The switch first: the entity the user acts on, which --check reports.
extern const std::vector<Entity> kEntities;

// The entity's retained discovery record (JSON).
std::string DiscoveryRecord(const Entity& entity, const Topics& topics, const Announcement& a);
// The records of the switch and of the problem sensor.
std::string SwitchConfig(const Topics& topics, const Announcement& a);
std::string ProblemConfig(const Topics& topics, const Announcement& a);
// The payloads of the attribute topics (JSON).
std::string LampAttributes(const platform::LampState& state);
std::string ProblemAttributes(const platform::LampState& state);

// Every retained topic of the relay, for --remove: the records (without a
// unique id, only the earlier version's), then the states and attributes,
// then the availability.
std::vector<std::string> RetainedTopics(const Topics& topics, bool haveUniqueId);

}  // namespace mqtt_bridge
