#pragma once
// What every visual element kind has: its place in the parent's client area,
// colour, font, visibility, edge and hint, and the native control it creates
// on its parent right after it gets its settings.

#include <memory>
#include <optional>
#include <string>

#include "core/element.h"
#include "platform/platform.h"

namespace elements {

struct VisualSettings {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  // 0x00BBGGRR or 0xFF000000 + n; not set: the parent's colour.
  std::optional<platform::Color> Color;
  platform::FontSpec Font;
  bool ParentFont = false;
  bool Visible = true;
  bool Enabled = true;
  int Cursor = 0;
  int TabOrder = 0;  // 0: focusable controls follow creation order
  int Edge = 1;      // 0 sunken 3-D edge, 1 flat, 2 the control's default
  int EdgeStyle = 0;
  int Align = 0;  // 0: keeps position and size when the parent is resized
  std::string Hint;
};

// The numbers of the element settings as the kinds the platform takes; a
// number outside the listed ones gets the setting's plain meaning.
platform::Edge EdgeOf(int setting);                // 0 sunken, 2 the kind's default, else flat
platform::TextAlignment AlignmentOf(int setting);  // 1 right, 2 centred, else left
platform::Bevel BevelOf(int setting);              // 1 lowered, 2 raised, else none
platform::FrameStyle FrameStyleOf(int setting);    // 1 bordered, else plain
platform::BorderStyle BorderStyleOf(int setting);  // 0 to 9; other values are ignored (2)
platform::WindowState WindowStateOf(int setting);  // 1 minimized, 2 maximized, else normal

class VisualElement : public core::Element {
 public:
  // The native control (a window for window elements).
  platform::Control& Control() const { return *control_; }
  // Where child elements are placed: the window or panel itself.
  platform::Control& Surface() const { return *control_; }
  // The colour the element ended up with (its own, or its parent's).
  platform::Color EffectiveColor() const { return color_; }
  const VisualSettings& Visual() const { return visual_; }

  // The visual element behind a parent given as a plain element (a
  // sub-scheme's ParentControl); null when it is none.
  static VisualElement* Of(core::Element* element);

 protected:
  VisualElement(VisualElement* parent, const VisualSettings& visual);
  // The control desc every kind starts from: geometry, colour, font, flags.
  platform::ControlSpec BaseSpec(platform::ControlKind kind) const;
  void Attach(std::unique_ptr<platform::Control> control) { control_ = std::move(control); }

  VisualElement* parent_;
  VisualSettings visual_;
  platform::Color color_;
  std::unique_ptr<platform::Control> control_;
};

// Child controls (everything but the windows) are created on their parent at
// once.
class ChildElement : public VisualElement {
 protected:
  ChildElement(core::Element& parent, const VisualSettings& visual);
  void Create(const platform::ControlSpec& desc);
};

}  // namespace elements
