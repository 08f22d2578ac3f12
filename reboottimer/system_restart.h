#pragma once
// SystemRestart: asks the system to restart. Reboot enables the shutdown
// right of this process, asks for the restart and disables the right again,
// whatever happened; it reports nothing.

#include "core/element.h"
#include "core/link.h"
#include "core/value.h"

namespace reboottimer {

class SystemRestart : public core::Element {
 public:
  struct Settings {
    bool Force = false;  // applications are ended without being asked
  };
  explicit SystemRestart(Settings s) : settings(s) {}

  void Reboot(core::Value& value, std::uint16_t index);

  static constexpr unsigned kReboot = 2;  // EWX_REBOOT
  static constexpr unsigned kForce = 4;   // EWX_FORCE

  Settings settings;
};

}  // namespace reboottimer
