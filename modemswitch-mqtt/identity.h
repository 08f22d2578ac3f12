#pragma once
// The relay's identity on the broker: an instance id made once and kept in
// the files folder ("mqtt-id.ini"), combined with the machine's id
// (/etc/machine-id). Together they give the unique id of the switch, its
// device and the MQTT client id:
//   - stable across restarts and upgrades, and across a moved or renamed
//     folder (the instance id moves with it);
//   - different on two machines, even when both folders have the same path
//     (the machine ids differ), so two relays never share an entity;
//   - a folder copied to another machine (or a system installed anew, which
//     gets a new machine id) is a new relay there: Home Assistant shows a
//     second switch, and the old one stays until it is removed
//     (modemswitch-mqtt --remove before the move, or in Home Assistant).
//
// The file also records the entity id's name part once it is decided at
// the first connection: the one that versions before 1.1 announced, when
// the broker still holds their record (an upgrade keeps
// switch.modemswitch_<id> and the automations that name it), else the new
// unique id.
//
//   [identity]
//   instance=5f0c6a0e4b7d4c1f9a2b3c4d5e6f7081
//   entity=modemswitch_8e2f4b7a9c1d3e5f

#include <string>

#include "platform/status.h"

namespace mqtt_bridge {

constexpr const char* kIdentityFileName = "mqtt-id.ini";

struct Identity {
  std::string instance;  // 32 hex digits
  std::string entity;    // "" until decided
  std::string uniqueId;  // from the machine id and the instance id
  std::string legacyId;  // what versions before 1.1 used for this folder
};

// The identity file's text, and the parsed file (nothing when the text has
// no valid instance line).
std::string FormatIdentity(const std::string& instance, const std::string& entity);
bool ParseIdentity(const std::string& text, std::string& instance, std::string& entity);

// The machine's id: /etc/machine-id, else /var/lib/dbus/machine-id, else
// "" (then the instance id alone tells relays apart).
std::string ReadMachineId();

// Reads folder + mqtt-id.ini; with create, a missing file is made with a
// new random instance id. Fails (with the system's cause) when the file
// cannot be read or made, or holds no valid instance id: the bridge must not
// go on under a new identity, which would show a second switch.
platform::Status LoadIdentity(const std::string& folder, const std::string& machineId,
                              const std::string& canonicalFolder, bool create, Identity& out);

// The MQTT client id: 23 letters and digits at most, which even a strict
// MQTT 3.1.1 broker must take, from the unique id (without one, for --check
// and --remove, from the folder's path), so that two relays never push each
// other off the broker. oneShot (--check, --remove) gives an id of its own,
// so that a check never pushes the running bridge of the same relay off.
std::string ClientId(const Identity& identity, const std::string& canonicalFolder, bool oneShot);

// Records the decided entity in folder + mqtt-id.ini.
platform::Status SaveEntity(const std::string& folder, const Identity& identity);

}  // namespace mqtt_bridge
