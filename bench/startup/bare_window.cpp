// The yardsticks for modemswitch's start: plain FLTK double-buffered windows
// with the client size of modemswitch's main window (636 x 278) and the same
// first-paint probe, built on FLTK alone.
//   (no option)  nothing in it: what any window costs.
//   --text       the fair baseline: what a window that shows the same kinds
//                of text costs. Two labels wrapped onto two lines, in bold,
//                an edit box with a number and a button, in the fonts
//                modemswitch resolves its Arial 14 pt bold and 12 pt bold to
//                (Liberation Sans Bold, 19 and 16 pixels, through Xft).

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>

#include <cstring>

#include "platform/fltk/first_paint.h"

namespace {

class BareWindow final : public Fl_Double_Window {
 public:
  using Fl_Double_Window::Fl_Double_Window;
  void flush() override {
    Fl_Double_Window::flush();
    platform::fltk::NoteWindowPainted();
  }
};

void AddTextControls() {
  const Fl_Font bold = FL_FREE_FONT;
  Fl::set_font(bold, "BLiberation Sans");  // Xft: 'B' bold
  const char* labels[2] = {"Номер СОМ-порта, к которому подключен модем", "Длительность импульса, с"};
  const int tops[2] = {15, 90};
  for (int i = 0; i < 2; ++i) {
    auto* label = new Fl_Box(20, tops[i], 370, 62, labels[i]);
    label->labelfont(bold);
    label->labelsize(19);
    label->align(FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
  }
  auto* edit = new Fl_Input(400, 30, 55, 30);
  edit->textfont(bold);
  edit->textsize(19);
  edit->value("6");
  auto* button = new Fl_Button(370, 210, 120, 50, "Включить");
  button->labelfont(bold);
  button->labelsize(16);
}

}  // namespace

int main(int argc, char** argv) {
  BareWindow window(636, 278, "bare");
  if (argc > 1 && std::strcmp(argv[1], "--text") == 0) AddTextControls();
  window.end();
  window.show();
  return Fl::run();
}
