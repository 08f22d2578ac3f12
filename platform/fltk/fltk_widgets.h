#pragma once
// The FLTK widgets behind the controls. Each keeps a pointer to its control,
// which it tells when it is deleted with its parent, and the control clears
// that pointer when it goes first.

#include <FL/Fl_Double_Window.H>

#include <optional>

#include "platform/common/focus_navigation.h"

namespace platform::fltk {

class FltkControl;
class FltkWindow;

// The navigation key an FLTK key event stands for, if any.
std::optional<NavKey> NavKeyOf(int flKey, int flState);
// Tab and the cursor and page keys, with any modifiers: FLTK would move the
// focus with them, so the window takes them all.
bool IsMovementKey(int flKey);

// Makes the widget of a control kind at (x, y, w, h) in window coordinates,
// not yet in any group.
Fl_Widget* MakeControlWidget(FltkControl& owner, int x, int y, int w, int h);
// Tells a control widget that its control is gone.
void DetachControlWidget(Fl_Widget* widget);

class WindowWidget : public Fl_Double_Window {
 public:
  WindowWidget(FltkWindow& owner, int x, int y, int w, int h);
  ~WindowWidget() override;
  int handle(int event) override;
  void flush() override;
  FltkWindow* owner;

 private:
  static void OnClose(Fl_Widget* widget, void*);
  int dragX_ = 0, dragY_ = 0;
  bool dragging_ = false;
};

}  // namespace platform::fltk
