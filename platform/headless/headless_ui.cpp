#include "platform/headless/headless_ui.h"

namespace platform::headless {

namespace {

using What = VisibleChange::What;

// What controls and windows share: the text, the visibility and the report
// of each change.
template <class Base>
class Node : public Base {
 public:
  Node(HeadlessUi& ui, ControlKind kind, std::string text, bool visible, bool enabled)
      : ui_(ui), kind_(kind), text_(std::move(text)), visible_(visible), enabled_(enabled) {
    ++ui_.Live();
  }
  ~Node() override { --ui_.Live(); }

  void SetText(const std::string& text) override {
    if (text == text_) return;
    VisibleChange change{this, kind_, What::Text, text, text_};
    text_ = text;
    ui_.Report(change);
  }
  std::string GetText() const override { return text_; }
  void SetVisible(bool visible) override {
    if (visible == visible_) return;
    visible_ = visible;
    ui_.Report(VisibleChange{this, kind_, visible ? What::Shown : What::Hidden, text_, {}});
  }
  bool IsVisible() const override { return visible_; }
  bool IsEnabled() const override { return enabled_; }
  void Invalidate() override { ui_.Report(VisibleChange{this, kind_, What::Repaint, text_, {}}); }

 protected:
  HeadlessUi& ui_;
  ControlKind kind_;
  std::string text_;
  bool visible_;
  bool enabled_;
};

class HeadlessControl final : public Node<Control> {
 public:
  HeadlessControl(HeadlessUi& ui, const ControlSpec& desc)
      : Node(ui, desc.kind, desc.text, desc.visible, desc.enabled) {}
};

class HeadlessWindow final : public Node<Window> {
 public:
  HeadlessWindow(HeadlessUi& ui, const WindowSpec& desc)
      : Node(ui, ControlKind::Panel, desc.caption, false, true) {}
  ~HeadlessWindow() override {
    if (ui_.Active() == this) ui_.Active() = nullptr;
  }

  void Show() override {
    SetVisible(true);
    Activate();
  }
  void Hide() override {
    SetVisible(false);
    if (ui_.Active() == this) ui_.Active() = nullptr;
  }
  void Activate() override {
    Window* previous = ui_.Active();
    if (previous == this) return;
    ui_.Active() = this;
    if (previous && previous->onDeactivate) previous->onDeactivate();
    if (onActivate) onActivate();
  }
  void EnableFocusNavigation() override {}
  void Destroy() override { Hide(); }
};

}  // namespace

HeadlessUi::~HeadlessUi() = default;

std::unique_ptr<Window> HeadlessUi::NewWindow(const WindowSpec& desc) {
  return std::make_unique<HeadlessWindow>(*this, desc);
}

std::unique_ptr<Control> HeadlessUi::NewControl(Control&, const ControlSpec& desc) {
  return std::make_unique<HeadlessControl>(*this, desc);
}

void HeadlessUi::ShowMessage(const std::string& text, const std::string& title) {
  Report(VisibleChange{nullptr, ControlKind::Label, What::Message, text, title});
}

}  // namespace platform::headless
