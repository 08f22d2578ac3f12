#include "elements/edit.h"

#include "core/pull.h"

namespace elements {

Edit::Edit(core::Element& parent, Settings s) : ChildElement(parent, s.Visual), settings(std::move(s)) {
  platform::ControlSpec spec = BaseSpec(platform::ControlKind::Edit);
  spec.text = settings.InitialText;
  spec.alignment = settings.Alignment;
  spec.password = settings.Password;
  spec.readOnly = settings.ReadOnly;
  Create(spec);
  control_->onChange = [this](const std::string& text) { core::FireLink(OnChange, core::Value::String(text)); };
}

void Edit::SetText(core::Value& value, std::uint16_t) {
  control_->SetText(core::PullString(value, TextSource, ""));
}

void Edit::CurrentText(core::Value& value, std::uint16_t) { value = core::Value::String(control_->GetText()); }

}  // namespace elements
