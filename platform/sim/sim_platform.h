#pragma once
// The whole deterministic platform, installed for the lifetime of the object:
// virtual clock, in-memory controls, scripted serial port, recorded restart,
// and the portable INI code on files in a fresh temporary folder that stands
// for the program folder.

#include <string>

#include "platform/common/portable_profiles.h"
#include "platform/sim/sim_lamp_state.h"
#include "platform/sim/sim_loop.h"
#include "platform/sim/sim_restart.h"
#include "platform/sim/sim_serial.h"
#include "platform/sim/sim_ui.h"

namespace platform::sim {

class SimPlatform {
 public:
  SimPlatform();
  ~SimPlatform();
  SimPlatform(const SimPlatform&) = delete;
  SimPlatform& operator=(const SimPlatform&) = delete;

  // The program folder (ends in "/") and a file in it.
  const std::string& Folder() const { return folder_; }
  std::string PathOf(const std::string& name) const { return folder_ + name; }
  bool FileExists(const std::string& name) const;
  std::string ReadFile(const std::string& name) const;  // "" when missing
  void WriteFile(const std::string& name, const std::string& content) const;
  void RemoveFile(const std::string& name) const;

 private:
  std::string folder_;

 public:
  SimLoop loop;
  SimUi ui{loop};
  SimSerial serial{loop};
  PortableProfiles profiles;
  SimRestart restart{loop};
  SimLampState lampState{loop};
};

}  // namespace platform::sim
