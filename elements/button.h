#pragma once
// Button: a push button. OnClick fires with a copy of ClickValue when the user
// clicks it (mouse or keyboard); SetCaption changes its caption.

#include <string>

#include "core/link.h"
#include "core/value.h"
#include "elements/visual_element.h"

namespace elements {

class Button : public ChildElement {
 public:
  struct Settings {
    VisualSettings Visual;
    std::string Caption;  // may wrap onto several lines
    core::Value ClickValue;
    bool IsDefault = false;  // the Enter key presses it
  };
  Button(core::Element& parent, Settings s);

  void SetCaption(core::Value& value, std::uint16_t index);

  Settings settings;
  core::Link OnClick;
};

}  // namespace elements
