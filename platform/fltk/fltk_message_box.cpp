/*
 * Runs a one-button message window in an event loop of its own, nested inside whatever called it.
 * The text is converted and measured first, because window size, text area and button position all
 * follow from the measured height and width. The button's callback and the key handler only hide
 * the window; the loop in RunMessageBox then sees that it is no longer shown and deletes it
 * together with its button.
 */
#include "platform/fltk/fltk_message_box.h"

// The backend's own headers before FLTK's drawing header, which brings in
// Xlib and with it a Status macro that platform/status.h cannot stand.
#include "platform/fltk/fltk_style.h"
#include "platform/fltk/fltk_widgets.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>

#include "core/cp1251.h"
#include "platform/fltk/drawing_math.h"
#include "platform/fltk/fltk_x11.h"

namespace platform::fltk {

namespace {

class MessageButton final : public Fl_Button {
 public:
  MessageButton(int x, int y, int w, int h, FlFont font) : Fl_Button(x, y, w, h), font_(font) {}
  int handle(int event) override {
    if (event == FL_ENTER || event == FL_LEAVE) {
      hover_ = event == FL_ENTER;
      redraw();
    }
    // The focus border is part of the button's own drawing, so a change of focus needs a repaint.
    if (event == FL_FOCUS || event == FL_UNFOCUS) redraw();
    return Fl_Button::handle(event);
  }
  void draw() override {
    const ButtonLook look = value() ? ButtonLook::Pressed : hover_ ? ButtonLook::Hover : ButtonLook::Normal;
    DrawPushButton(x(), y(), w(), h(), look, Fl::focus() == this, true);
    fl_font(font_.face, font_.size);
    fl_color(FL_BLACK);
    DrawText("OK", x(), y(), w(), h(), FL_ALIGN_CENTER | FL_ALIGN_INSIDE);
  }

 private:
  FlFont font_;
  bool hover_ = false;
};

class MessageWindow final : public Fl_Double_Window {
 public:
  MessageWindow(int w, int h, int textH, std::string text, FlFont font)
      : Fl_Double_Window(w, h), text_(std::move(text)), font_(font), textH_(textH) {}
  void draw() override {
    // The strip is painted over the white ground and the children come last; drawn earlier, the
    // button would vanish under the strip.
    fl_color(FL_WHITE);
    fl_rectf(0, 0, w(), h());
    fl_color(fl_rgb_color(240, 240, 240));
    fl_rectf(0, h() - 42, w(), 42);
    fl_font(font_.face, font_.size);
    fl_color(FL_BLACK);
    DrawText(text_, 24, 24, w() - 48, textH_, FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
    draw_children();
  }
  int handle(int event) override {
    // The focused button is offered a key first; what it does not take reaches the window here, as
    // a key press or as a shortcut.
    if ((event == FL_KEYBOARD || event == FL_SHORTCUT) &&
        (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter || Fl::event_key() == ' ')) {
      hide();
      return 1;
    }
    return Fl_Double_Window::handle(event);  // Escape and the close box hide it too
  }

 private:
  std::string text_;
  FlFont font_;
  int textH_;
};

}  // namespace

void RunMessageBox(const std::string& text, const std::string& title, const std::vector<RgbaImage>& icons) {
  const FlFont font = ResolveFont(FontSpec{.FontName = "Segoe UI", .FontSize = 9});
  const std::string utf8 = DisplayText(text);
  const std::string titleUtf8 = core::Cp1251ToUtf8(title);
  fl_font(font.face, font.size);
  int tw = 420, th = 0;
  fl_measure(utf8.c_str(), tw, th, 0);  // wraps at 420 pixels
  // Keeps the window within 468 pixels (420 + 48) even if the measured width comes out larger.
  tw = std::max(std::min(tw, 420), 1);
  // A text of 100 by 15 pixels gives a window of 180 by 105: 148 is raised to the minimum width,
  // and 15 + 48 + 42 makes the height. The button then sits at (80, 72), 9 pixels below the top of
  // the strip.
  const int w = std::max(tw + 48, 180);
  const int h = th + 48 + 42;

  NoCurrentGroup noGroup;
  auto* box = new MessageWindow(w, h, th, utf8, font);
  box->copy_label(titleUtf8.c_str());
  box->color(FL_WHITE);
  auto* ok = new MessageButton(w - 88 - 12, h - 42 + 9, 88, 24, font);
  box->add(ok);
  // Hiding is enough here; deleting the window would destroy the button while its callback still
  // runs.
  ok->callback([](Fl_Widget* b, void*) { b->window()->hide(); });
  box->end();
  box->set_modal();
  int sx, sy, sw, sh;
  Fl::screen_work_area(sx, sy, sw, sh);
  box->position(sx + (sw - w) / 2, sy + (sh - h) / 2);
  ShowAt(box, sx + (sw - w) / 2, sy + (sh - h) / 2);
  SetWindowIcons(box, icons);
  Fl::focus(ok);
  // Each failed try waits up to 20 ms while events are handled, so the box stops asking after
  // about two seconds and works on without the focus.
  for (int tries = 0; tries < 100 && !RequestKeyboardFocus(box); ++tries) Fl::wait(0.02);
  while (box->shown()) Fl::wait();
  delete box;
}

}  // namespace platform::fltk
