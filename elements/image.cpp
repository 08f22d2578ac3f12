/*
 * Builds the picture control from the settings and forwards its clicks to OnClick.
 */
#include "elements/image.h"

namespace elements {

// Bases initialise first, so s.Visual is read before s is moved from.
Image::Image(core::Element& parent, Settings s) : ChildElement(parent, s.Visual), settings(std::move(s)) {
  platform::ControlSpec desc = BaseSpec(platform::ControlKind::Image);
  desc.bitmapResource = settings.Picture;
  desc.stretch = settings.DrawMode == Mode::Stretch;
  desc.smoothStretch = settings.SmoothStretch;
  Create(desc);
  control_->onClick = [this] { core::FireLinkNull(OnClick); };
}

}  // namespace elements
