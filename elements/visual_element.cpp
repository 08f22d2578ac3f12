#include "elements/visual_element.h"

#include <cstdio>
#include <cstdlib>

namespace elements {

platform::Edge EdgeOf(int setting) {
  switch (setting) {
    case 0: return platform::Edge::Sunken;
    case 2: return platform::Edge::Default;
    default: return platform::Edge::Flat;
  }
}

platform::TextAlignment AlignmentOf(int setting) {
  switch (setting) {
    case 1: return platform::TextAlignment::Right;
    case 2: return platform::TextAlignment::Centre;
    default: return platform::TextAlignment::Left;
  }
}

platform::Bevel BevelOf(int setting) {
  switch (setting) {
    case 1: return platform::Bevel::Lowered;
    case 2: return platform::Bevel::Raised;
    default: return platform::Bevel::Off;
  }
}

platform::BorderStyle BorderStyleOf(int setting) {
  return setting >= 0 && setting <= 9 ? static_cast<platform::BorderStyle>(setting) : platform::BorderStyle::Sizeable;
}

platform::WindowState WindowStateOf(int setting) {
  switch (setting) {
    case 1: return platform::WindowState::Minimized;
    case 2: return platform::WindowState::Maximized;
    default: return platform::WindowState::Normal;
  }
}

VisualElement* VisualElement::Of(core::Element* element) { return dynamic_cast<VisualElement*>(element); }

VisualElement::VisualElement(VisualElement* parent, const VisualSettings& visual)
    : parent_(parent),
      visual_(visual),
      color_(visual.Color ? *visual.Color : (parent ? parent->EffectiveColor() : platform::kButtonFace)) {
  if (visual_.ParentFont && parent) visual_.Font = parent->Visual().Font;
}

platform::ControlSpec VisualElement::BaseSpec(platform::ControlKind kind) const {
  platform::ControlSpec desc;
  desc.kind = kind;
  desc.rect = {visual_.Left, visual_.Top, visual_.Width, visual_.Height};
  desc.font = visual_.Font;
  desc.color = color_;
  desc.visible = visual_.Visible;
  desc.enabled = visual_.Enabled;
  desc.edge = EdgeOf(visual_.Edge);
  desc.hint = visual_.Hint;
  return desc;
}

ChildElement::ChildElement(core::Element& parent, const VisualSettings& visual)
    : VisualElement(VisualElement::Of(&parent), visual) {
  if (!parent_) {
    std::fprintf(stderr, "a control needs a window or panel as its parent\n");
    std::abort();
  }
}

void ChildElement::Create(const platform::ControlSpec& desc) {
  Attach(platform::Gui().NewControl(parent_->Surface(), desc));
}

}  // namespace elements
