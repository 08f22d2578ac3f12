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
  platform::WindowSpec desc;
  desc.rect = {visual_.Left, visual_.Top, visual_.Width, visual_.Height};
  desc.caption = windowSettings.Caption;
  desc.color = color_;
  desc.font = visual_.Font;
  desc.borderStyle = BorderStyleOf(windowSettings.BorderStyle);
  desc.iconResource = windowSettings.Icon;
  desc.noTaskbarButton = windowSettings.NoTaskbarButton && isMain_;
  desc.dragAnywhere = windowSettings.DragAnywhere;
  desc.alphaBlend = windowSettings.AlphaBlendValue;
  desc.windowState = WindowStateOf(windowSettings.WindowState);
  desc.clientSizing = windowSettings.ClientSizing;
  desc.owner = isMain_ ? nullptr : &gMainWindow->NativeWindow();
  // Created invisible whatever Visible says; the start action shows it.
  std::unique_ptr<platform::Window> window = platform::Gui().NewWindow(desc);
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
