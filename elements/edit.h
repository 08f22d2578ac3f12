#pragma once
// Edit: a single-line edit box. Every change the user makes (each typed or
// deleted character, each paste) fires OnChange with the whole text; texts
// given at creation or by SetText do not.

#include <string>

#include "core/link.h"
#include "core/value.h"
#include "elements/visual_element.h"

namespace elements {

class Edit : public ChildElement {
 public:
  struct Settings {
    VisualSettings Visual;
    std::string InitialText;
    int Alignment = 0;  // 0 left, 1 right, 2 centred
    bool Password = false;
    bool ReadOnly = false;
  };
  Edit(core::Element& parent, Settings s);

  // text := PullString(value, TextSource, ""); the caret stays where it is.
  void SetText(core::Value& value, std::uint16_t index);
  // Answers a pull with the current text as a String.
  void CurrentText(core::Value& value, std::uint16_t index);

  Settings settings;
  core::Link OnChange;
  core::Link OnEnter;
  core::Link TextSource;  // data point
};

}  // namespace elements
