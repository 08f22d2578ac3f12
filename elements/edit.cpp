/*
 * Connects a platform text control to links: user changes go out, new texts and pulls come in.
 */
#include "elements/edit.h"

#include "core/pull.h"

namespace elements {

// The base is initialised first, so s.Visual is read before s is moved from.
Edit::Edit(core::Element& parent, Settings s) : ChildElement(parent, s.Visual), settings(std::move(s)) {
  platform::ControlSpec desc = BaseSpec(platform::ControlKind::Edit);
  desc.text = settings.InitialText;
  desc.alignment = AlignmentOf(settings.Alignment);
  desc.password = settings.Password;
  desc.readOnly = settings.ReadOnly;
  Create(desc);
  control_->onChange = [this](const std::string& text) { core::FireLink(OnChange, core::Value::String(text)); };
}

void Edit::SetText(core::Value& value, std::uint16_t) {
  // With TextSource unlinked the arrived value becomes the text.
  control_->SetText(core::PullString(value, TextSource, ""));
}

void Edit::CurrentText(core::Value& value, std::uint16_t) { value = core::Value::String(control_->GetText()); }

}  // namespace elements
