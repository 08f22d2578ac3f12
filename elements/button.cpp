#include "elements/button.h"

namespace elements {

Button::Button(core::Element& parent, Settings s) : ChildElement(parent, s.Visual), settings(std::move(s)) {
  platform::ControlSpec spec = BaseSpec(platform::ControlKind::Button);
  spec.text = settings.Caption;
  spec.isDefault = settings.IsDefault;
  Create(spec);
  control_->onClick = [this] { core::FireLink(OnClick, settings.ClickValue); };
}

void Button::SetCaption(core::Value& value, std::uint16_t) { control_->SetText(core::ValueToString(value)); }

}  // namespace elements
