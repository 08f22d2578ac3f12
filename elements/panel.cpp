#include "elements/panel.h"

namespace elements {

Panel::Panel(core::Element& parent, Settings s) : ChildElement(parent, s.Visual), settings(std::move(s)) {
  platform::ControlSpec desc = BaseSpec(platform::ControlKind::Panel);
  desc.text = settings.Caption;
  desc.bevelOuter = BevelOf(settings.BevelOuter);
  desc.bevelInner = BevelOf(settings.BevelInner);
  desc.bevelWidth = settings.BevelWidth;
  desc.borderWidth = settings.BorderWidth;
  desc.frameStyle = FrameStyleOf(settings.FrameStyle);
  Create(desc);
  control_->onClick = [this] { core::FireLinkNull(OnClick); };
}

}  // namespace elements
