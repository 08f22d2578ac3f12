#include "elements/image.h"

namespace elements {

Image::Image(core::Element& parent, Settings s) : ChildElement(parent, s.Visual), settings(std::move(s)) {
  platform::ControlSpec spec = BaseSpec(platform::ControlKind::Image);
  spec.bitmapResource = settings.Picture;
  spec.stretch = settings.DrawMode == Mode::Stretch;
  spec.smoothStretch = settings.SmoothStretch;
  Create(spec);
  control_->onClick = [this] { core::FireLinkNull(OnClick); };
}

}  // namespace elements
