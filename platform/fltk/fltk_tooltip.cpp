/*
 * Shows one shared tip window, driven by mouse reports and FLTK timeouts. Enter records the
 * control and its text and schedules ShowNow, which sizes the window, places it near the pointer
 * and schedules HideNow. Hiding a visible tip opens a half-second span in which the next one
 * appears after the short delay. The control is held as a bare pointer and only compared, so Leave
 * has to be called when it goes away.
 */
#include "platform/fltk/fltk_tooltip.h"

#include <FL/Fl.H>
#include <FL/Fl_Menu_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>

namespace platform::fltk {

namespace {

class TipWindow : public Fl_Menu_Window {
 public:
  TipWindow() : Fl_Menu_Window(0, 0, 10, 10) {
    set_override();
    set_tooltip_window();
    // Closes the group that the constructor opened, so widgets made later do not become children
    // of the tip.
    end();
  }
  void draw() override {
    fl_color(fl_rgb_color(255, 255, 225));
    fl_rectf(0, 0, w(), h());
    fl_color(fl_rgb_color(118, 118, 118));
    fl_rect(0, 0, w(), h());
    fl_font(font.face, font.size);
    fl_color(FL_BLACK);
    DrawText(text, 4, 1, w() - 8, h() - 2, FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
  }
  std::string text;
  FlFont font;
};

}  // namespace

TooltipManager& Tooltips() {
  static TooltipManager manager;
  return manager;
}

void TooltipManager::Enter(Fl_Widget* target, const std::string& utf8) {
  if (target == target_) return;  // resting or moving inside the same control
  const bool quick = showing_ || recent_;
  Hide();
  target_ = target;
  text_ = utf8;
  // A ShowNow still pending from the previous control may fire after this, but it finds the text
  // empty and returns.
  if (text_.empty()) return;
  Fl::remove_timeout(&TooltipManager::ShowNow, this);
  Fl::add_timeout(quick ? reshowDelay : initialDelay, &TooltipManager::ShowNow, this);
}

void TooltipManager::Leave(Fl_Widget* target) {
  // A late report from a control already left behind must not hide the tip of the next one.
  if (target != target_) return;
  Fl::remove_timeout(&TooltipManager::ShowNow, this);
  Hide();
  target_ = nullptr;
}

void TooltipManager::Hide() {
  Fl::remove_timeout(&TooltipManager::HideNow, this);
  if (showing_) {
    window_->hide();
    showing_ = false;
    recent_ = true;
    // Restarts the half second, so an older timeout cannot cut it short.
    Fl::remove_timeout(&TooltipManager::ForgetRecent, this);
    Fl::add_timeout(0.5, &TooltipManager::ForgetRecent, this);
  }
}

void TooltipManager::ShowNow(void* data) {
  auto* self = static_cast<TooltipManager*>(data);
  if (!self->target_ || self->text_.empty()) return;
  if (!self->window_) {
    // With no current group the tip becomes a top-level window of its own instead of a child.
    Fl_Group* saved = Fl_Group::current();
    Fl_Group::current(nullptr);
    self->window_ = new TipWindow;
    Fl_Group::current(saved);
  }
  auto* tip = static_cast<TipWindow*>(self->window_);
  tip->text = self->text_;
  tip->font = self->font_;
  fl_font(self->font_.face, self->font_.size);
  int tw = 0, th = 0;
  fl_measure(self->text_.c_str(), tw, th, 0);
  // Leaves room for the four-pixel side margins used in draw.
  const int w = tw + 8, h = th + 4;
  int mx = 0, my = 0;
  Fl::get_mouse(mx, my);
  int sx, sy, sw, sh;
  Fl::screen_xywh(sx, sy, sw, sh, mx, my);
  int x = mx, y = my + 20;
  // On a screen 1920 wide with the pointer at 1900, a tip 100 wide moves to 1820. One too low for
  // the screen goes above the pointer.
  if (x + w > sx + sw) x = std::max(sx, sx + sw - w);
  if (y + h > sy + sh) y = std::max(sy, my - h - 2);
  tip->resize(x, y, w, h);
  tip->show();
  tip->redraw();
  self->showing_ = true;
  Fl::add_timeout(self->visibleTime, &TooltipManager::HideNow, self);
}

void TooltipManager::HideNow(void* data) {
  auto* self = static_cast<TooltipManager*>(data);
  self->Hide();
  // This has to follow Hide, which sets the flag.
  self->recent_ = false;  // timed out: the next tip waits the full delay
}

void TooltipManager::ForgetRecent(void* data) { static_cast<TooltipManager*>(data)->recent_ = false; }

}  // namespace platform::fltk
