#pragma once
// Lamp: an indicator drawn by the element itself, lit or unlit. TurnOn and
// TurnOff change nothing and fire nothing when the lamp is already in that
// state; otherwise they repaint and hand the new state (1 or 0) over to
// OnChange.
//
// onSwitch is a C++ observer beside the links: the program uses it to tell
// other programs what the lamp shows, without a place in the scheme.

#include <functional>

#include "core/link.h"
#include "core/value.h"
#include "elements/visual_element.h"

namespace elements {

class Lamp : public ChildElement {
 public:
  struct Settings {
    VisualSettings Visual;
    platform::Color OnColor = platform::Rgb(255, 0, 0);
    platform::Color OffColor = platform::Rgb(128, 0, 0);
    platform::Color RimColor = platform::kWhite;
    bool Square = false;
    bool Rim3D = true;
  };
  Lamp(core::Element& parent, Settings s);

  void TurnOn(core::Value& value, std::uint16_t index);
  void TurnOff(core::Value& value, std::uint16_t index);
  bool IsLit() const { return lit_; }

  // The drawing, as calls on a canvas of the control's size.
  void Draw(platform::Canvas& canvas, const platform::Rect& client) const;

  Settings settings;
  core::Link OnChange;
  // Called with the new state after every change, before OnChange fires.
  std::function<void(bool lit)> onSwitch;

 private:
  void Switch(core::Value& value, bool lit);
  bool lit_ = false;
};

}  // namespace elements
