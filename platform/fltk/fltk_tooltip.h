#pragma once
// Tooltips as the Windows tooltip manager shows them: plain rectangles on one
// line, 500 ms after the mouse comes to rest on a control, 100 ms when moving
// on from a control whose tip was just showing, hidden after 5000 ms, when the
// mouse leaves or a button is pressed, and shown whether or not the window
// is active. FLTK's own tooltips (which wrap at 400 pixels) are not used.

#include <string>

#include "platform/fltk/fltk_style.h"

class Fl_Widget;
class Fl_Menu_Window;

namespace platform::fltk {

class TooltipManager {
 public:
  void SetFont(const FlFont& font) { font_ = font; }
  // The mouse entered (or moved inside) a control with a tip.
  void Enter(Fl_Widget* target, const std::string& utf8);
  // The mouse left the control, pressed a button on it, or it went away.
  void Leave(Fl_Widget* target);

  double initialDelay = 0.5;
  double reshowDelay = 0.1;
  double visibleTime = 5.0;

 private:
  static void ShowNow(void* self);
  static void HideNow(void* self);
  static void ForgetRecent(void* self);
  void Hide();

  FlFont font_;
  Fl_Widget* target_ = nullptr;
  std::string text_;
  Fl_Menu_Window* window_ = nullptr;
  bool showing_ = false;
  bool recent_ = false;  // a tip was showing a moment ago
};

TooltipManager& Tooltips();

}  // namespace platform::fltk
