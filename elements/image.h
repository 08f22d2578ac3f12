#pragma once
// Image: a picture loaded by resource name from the program's own resources,
// stretched over the whole control (smoothly with SmoothStretch). A picture
// that is not found leaves the area in the element's colour.

#include <string>

#include "core/link.h"
#include "elements/visual_element.h"

namespace elements {

class Image : public ChildElement {
 public:
  enum class Mode { Normal, Stretch };
  struct Settings {
    VisualSettings Visual;
    std::string Picture;  // resource name
    Mode DrawMode = Mode::Stretch;
    bool SmoothStretch = true;
    bool AutoSize = false;
  };
  Image(core::Element& parent, Settings s);

  Settings settings;
  core::Link OnClick;
};

}  // namespace elements
