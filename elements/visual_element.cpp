#include "elements/visual_element.h"

#include <cstdio>
#include <cstdlib>

namespace elements {

VisualElement* VisualElement::Of(core::Element* element) { return dynamic_cast<VisualElement*>(element); }

VisualElement::VisualElement(VisualElement* parent, const VisualSettings& visual)
    : parent_(parent),
      visual_(visual),
      color_(visual.Color ? *visual.Color : (parent ? parent->EffectiveColor() : platform::kButtonFace)) {
  if (visual_.ParentFont && parent) visual_.Font = parent->Visual().Font;
}

platform::ControlSpec VisualElement::BaseSpec(platform::ControlKind kind) const {
  platform::ControlSpec spec;
  spec.kind = kind;
  spec.rect = {visual_.Left, visual_.Top, visual_.Width, visual_.Height};
  spec.font = visual_.Font;
  spec.color = color_;
  spec.visible = visual_.Visible;
  spec.enabled = visual_.Enabled;
  spec.edge = visual_.Edge;
  spec.hint = visual_.Hint;
  return spec;
}

ChildElement::ChildElement(core::Element& parent, const VisualSettings& visual)
    : VisualElement(VisualElement::Of(&parent), visual) {
  if (!parent_) {
    std::fprintf(stderr, "a control needs a window or panel as its parent\n");
    std::abort();
  }
}

void ChildElement::Create(const platform::ControlSpec& spec) {
  Attach(platform::Gui().NewControl(parent_->Surface(), spec));
}

}  // namespace elements
