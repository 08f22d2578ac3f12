#pragma once
// MainForm: the top-level window of modemswitch. The first one created is the
// main window; later ones (the About window) are secondary windows owned by
// it. Closing a secondary window only hides it; closing the main window
// closes the secondary windows first and ends the program.

#include <vector>

#include "elements/window_base.h"

namespace elements {

class MainForm : public WindowBase {
 public:
  using Settings = WindowSettings;
  // parent: null for the main window; for a secondary window the element its
  // sub-scheme is placed on (the main window).
  MainForm(core::Element* parent, Settings s);
  ~MainForm() override;

  // Not the Integer 0: show the window, remembering the window that was
  // active; the Integer 0: hide it and re-activate the remembered window.
  void SetVisible(core::Value& value, std::uint16_t index);

  core::Link OnActivate;
  core::Link OnDeactivate;

 protected:
  void CloseRequested() override;
  void BeforeClose() override;

 private:
  void HideSecondary();
  platform::Window* remembered_ = nullptr;
};

}  // namespace elements
