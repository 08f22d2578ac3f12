#pragma once
// Panel: a child control that other elements are placed on and that paints
// its own frame from the outside in: the outer bevel, a border in its own
// colour, the inner bevel; the rest is its colour with the caption on one
// line.

#include <string>

#include "core/link.h"
#include "elements/visual_element.h"

namespace elements {

class Panel : public ChildElement {
 public:
  struct Settings {
    VisualSettings Visual;
    std::string Caption;
    int BevelOuter = 0;  // 0 none, 1 lowered, 2 raised
    int BevelInner = 0;
    int BevelWidth = 1;
    int BorderWidth = 0;
    int FrameStyle = 0;  // 0 no window border, 1 a single-line border and a sunken edge
  };
  Panel(core::Element& parent, Settings s);

  Settings settings;
  core::Link OnClick;
};

}  // namespace elements
