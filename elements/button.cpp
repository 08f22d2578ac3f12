/*
 * Maps the settings onto a platform control and turns its click callback into a link event.
 */
#include "elements/button.h"

namespace elements {

Button::Button(core::Element& parent, Settings s) : ChildElement(parent, s.Visual), settings(std::move(s)) {
  platform::ControlSpec desc = BaseSpec(platform::ControlKind::Button);
  desc.text = settings.Caption;
  desc.isDefault = settings.IsDefault;
  Create(desc);
  // ClickValue is read at click time, so later changes count.
  control_->onClick = [this] { core::FireLink(OnClick, settings.ClickValue); };
}

void Button::SetCaption(core::Value& value, std::uint16_t) { control_->SetText(core::ValueToString(value)); }

}  // namespace elements
