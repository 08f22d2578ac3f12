#include "elements/visual_element.h"

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace elements {

namespace {
// The kind numbered as the setting when it is one of the listed kinds, else
// the fallback.
template <class Kind>
Kind KindOf(int setting, std::initializer_list<Kind> listed, Kind fallback) {
  for (Kind kind : listed)
    if (static_cast<int>(kind) == setting) return kind;
  return fallback;
}
}  // namespace

platform::Edge EdgeOf(int setting) {
  using platform::Edge;
  return KindOf(setting, {Edge::Sunken, Edge::Flat, Edge::Default}, Edge::Flat);
}

platform::TextAlignment AlignmentOf(int setting) {
  using platform::TextAlignment;
  return KindOf(setting, {TextAlignment::Left, TextAlignment::Right, TextAlignment::Centre}, TextAlignment::Left);
}

platform::Bevel BevelOf(int setting) {
  using platform::Bevel;
  return KindOf(setting, {Bevel::Off, Bevel::Lowered, Bevel::Raised}, Bevel::Off);
}

platform::FrameStyle FrameStyleOf(int setting) {
  using platform::FrameStyle;
  return KindOf(setting, {FrameStyle::Plain, FrameStyle::Bordered}, FrameStyle::Plain);
}

platform::BorderStyle BorderStyleOf(int setting) {
  return setting >= 0 && setting <= 9 ? static_cast<platform::BorderStyle>(setting) : platform::BorderStyle::Sizeable;
}

platform::WindowState WindowStateOf(int setting) {
  using platform::WindowState;
  return KindOf(setting, {WindowState::Normal, WindowState::Minimized, WindowState::Maximized}, WindowState::Normal);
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
