#include "elements/panel.h"

namespace elements {

Panel::Panel(core::Element& parent, Settings s) : ChildElement(parent, s.Visual), settings(std::move(s)) {
  platform::ControlSpec spec = BaseSpec(platform::ControlKind::Panel);
  spec.text = settings.Caption;
  spec.bevelOuter = settings.BevelOuter;
  spec.bevelInner = settings.BevelInner;
  spec.bevelWidth = settings.BevelWidth;
  spec.borderWidth = settings.BorderWidth;
  spec.frameStyle = settings.FrameStyle;
  Create(spec);
  control_->onClick = [this] { core::FireLinkNull(OnClick); };
}

}  // namespace elements
