#include "elements/label.h"

#include "core/pull.h"

namespace elements {

Label::Label(core::Element& parent, Settings s) : ChildElement(parent, s.Visual), settings(std::move(s)) {
  platform::ControlSpec desc = BaseSpec(platform::ControlKind::Label);
  desc.text = settings.Caption;
  desc.alignment = AlignmentOf(settings.Alignment);
  Create(desc);
  control_->onClick = [this] { core::FireLinkNull(OnClick); };
}

void Label::SetText(core::Value& value, std::uint16_t) {
  const std::string text = core::PullString(value, TextSource, "");
  control_->SetText(text);
  if (onTextSet) onTextSet(text);
}

}  // namespace elements
