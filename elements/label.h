#pragma once
// Label: static text. Keeps its size; long text wraps at word boundaries
// inside its area; an ampersand is shown as it is.
//
// onTextSet is a C++ observer beside the links, called after every SetText
// with the text now shown.

#include <functional>
#include <string>

#include "core/link.h"
#include "core/value.h"
#include "elements/visual_element.h"

namespace elements {

class Label : public ChildElement {
 public:
  struct Settings {
    VisualSettings Visual;
    std::string Caption;
    bool AutoSize = false;
    int Alignment = 0;  // left
    platform::Color HoverColor = 0;
    bool HoverUnderline = false;
  };
  Label(core::Element& parent, Settings s);

  // caption := PullString(value, TextSource, ""): NULL clears the label, an
  // Integer shows as its decimal text.
  void SetText(core::Value& value, std::uint16_t index);

  Settings settings;
  core::Link OnClick;
  core::Link TextSource;  // data point
  std::function<void(const std::string& text)> onTextSet;
};

}  // namespace elements
