#include "elements/main_form.h"

#include <algorithm>

namespace elements {

namespace {
std::vector<MainForm*> gSecondaryForms;
}

MainForm::MainForm(core::Element* parent, Settings s) : WindowBase(VisualElement::Of(parent), std::move(s)) {
  if (!isMain_) gSecondaryForms.push_back(this);
  window_->onActivate = [this] { core::FireLinkNull(OnActivate); };
  window_->onDeactivate = [this] { core::FireLinkNull(OnDeactivate); };
}

MainForm::~MainForm() { std::erase(gSecondaryForms, this); }

void MainForm::SetVisible(core::Value& value, std::uint16_t) {
  if (value.kind == core::ValueKind::Integer && value.integer == 0) {
    window_->Hide();
    if (remembered_) remembered_->Activate();
    remembered_ = nullptr;
    return;
  }
  platform::Window* active = platform::Gui().ActiveWindow();
  if (active != window_) remembered_ = active;
  window_->Show();
}

void MainForm::HideSecondary() {
  if (remembered_) remembered_->Activate();
  remembered_ = nullptr;
  window_->Hide();
}

void MainForm::CloseRequested() {
  if (Refused()) return;
  if (isMain_)
    CloseMainWindow();
  else
    HideSecondary();
}

void MainForm::BeforeClose() {
  // Secondary windows close first, without asking them.
  std::vector<MainForm*> secondary = gSecondaryForms;
  for (MainForm* form : secondary) form->HideSecondary();
  if (remembered_) remembered_->Activate();
  remembered_ = nullptr;
}

}  // namespace elements
