#pragma once
// The FLTK widgets behind the controls and windows. A widget knows the
// control or window it shows only through the small host interfaces below,
// so this file depends on nothing of fltk_ui (which builds on it). Each
// widget keeps a pointer to its host, which it tells when it is deleted with
// its parent, and the host clears that pointer when it goes first.

#include <FL/Fl_Double_Window.H>

#include <optional>
#include <string>

#include "platform/common/focus_navigation.h"
#include "platform/fltk/fltk_style.h"
#include "platform/fltk/image_decode.h"
#include "platform/platform.h"

namespace platform::fltk {

// What a control widget asks of its control.
class ControlHost {
 public:
  virtual const ControlSpec& Desc() const = 0;
  virtual const std::string& Caption() const = 0;  // UTF-8, line breaks as "\n"
  virtual const std::string& Hint() const = 0;     // UTF-8
  virtual const FlFont& Font() const = 0;
  // The picture of an image control, decoded anew on each call (the widget
  // keeps only what it draws); nothing when there is none or it is unreadable.
  virtual std::optional<RgbaImage> DecodePicture() const = 0;
  // An owner-drawn control paints its client area; false when nothing does.
  virtual bool Paint(Canvas& canvas, const Rect& client) = 0;
  virtual void Clicked() = 0;                           // mouse or keyboard
  virtual void Edited(const std::string& utf8) = 0;     // the user changed an edit box's text
  virtual void WidgetGone() = 0;

 protected:
  ~ControlHost() = default;
};

// What a window widget asks of its window.
class WindowHost {
 public:
  virtual const WindowSpec& Desc() const = 0;
  virtual bool NavigationEnabled() const = 0;
  // Moves the focus for a navigation key; false when the key does not move it.
  virtual bool Navigate(NavKey key) = 0;
  virtual void CloseRequested() = 0;
  virtual void WidgetGone() = 0;

 protected:
  ~WindowHost() = default;
};

// The navigation key an FLTK key event stands for, if any.
std::optional<NavKey> NavKeyOf(int flKey, int flState);
// Tab and the cursor and page keys, with any modifiers: FLTK would move the
// focus with them, so the window takes them all.
bool IsMovementKey(int flKey);

// Makes the widget of a control kind at (x, y, w, h) in window coordinates,
// not yet in any group.
Fl_Widget* MakeControlWidget(ControlHost& owner, int x, int y, int w, int h);
// Tells a control widget that its control is gone.
void DetachControlWidget(Fl_Widget* widget);

class WindowWidget : public Fl_Double_Window {
 public:
  WindowWidget(WindowHost& owner, int x, int y, int w, int h);
  ~WindowWidget() override;
  int handle(int event) override;
  void flush() override;
  // The window is gone: the widget tells it nothing more.
  void DetachOwner() { owner_ = nullptr; }

 private:
  static void OnClose(Fl_Widget* widget, void*);
  WindowHost* owner_;
  int dragX_ = 0, dragY_ = 0;
  bool dragging_ = false;
};

}  // namespace platform::fltk
