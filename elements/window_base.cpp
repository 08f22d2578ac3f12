#include "elements/window_base.h"

#include "core/start_actions.h"

namespace elements {

namespace {
WindowBase* gMainWindow = nullptr;
}

WindowBase* WindowBase::MainWindow() { return gMainWindow; }

WindowBase::WindowBase(VisualElement* parent, WindowSettings s)
    : VisualElement(parent, s.Visual), windowSettings(std::move(s)) {
  isMain_ = gMainWindow == nullptr;
  if (isMain_) gMainWindow = this;
  platform::WindowSpec spec;
  spec.rect = {visual_.Left, visual_.Top, visual_.Width, visual_.Height};
  spec.caption = windowSettings.Caption;
  spec.color = color_;
  spec.font = visual_.Font;
  spec.borderStyle = windowSettings.BorderStyle >= 0 && windowSettings.BorderStyle <= 9 ? windowSettings.BorderStyle : 2;
  spec.iconResource = windowSettings.Icon;
  spec.noTaskbarButton = windowSettings.NoTaskbarButton && isMain_;
  spec.dragAnywhere = windowSettings.DragAnywhere;
  spec.alphaBlend = windowSettings.AlphaBlendValue;
  spec.windowState = windowSettings.WindowState;
  spec.clientSizing = windowSettings.ClientSizing;
  spec.owner = isMain_ ? nullptr : &gMainWindow->NativeWindow();
  // Created invisible whatever Visible says; the start action shows it.
  std::unique_ptr<platform::Window> window = platform::Gui().NewWindow(spec);
  window_ = window.get();
  Attach(std::move(window));
  window_->onCloseRequest = [this] { CloseRequested(); };
  core::AddStartAction([this] {
    core::FireLinkNull(OnStart);
    if (visual_.Visible) window_->Show();
  });
}

WindowBase::~WindowBase() {
  if (gMainWindow == this) gMainWindow = nullptr;
}

bool WindowBase::Refused() { return core::ValueToInteger(core::PullValue(CanClose)) != 0; }

void WindowBase::CloseRequested() {
  if (Refused()) return;
  CloseMainWindow();
}

void WindowBase::CloseMainWindow() {
  BeforeClose();
  core::FireLinkNull(OnClose);
  core::SetLinksLive(false);
  window_->Destroy();
  platform::Loop().Quit();
}

}  // namespace elements
