// The yardstick for modemswitch's start: a plain FLTK double-buffered window
// with the client size of modemswitch's main window (636 x 278), nothing in
// it, and the same first-paint probe. With --label it shows one line of text
// too, which shows what drawing any text at all (fonts, FreeType) costs.

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>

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

}  // namespace

int main(int argc, char** argv) {
  BareWindow window(636, 278, "bare");
  if (argc > 1 && std::strcmp(argv[1], "--label") == 0)
    new Fl_Box(10, 10, 616, 30, "COM-порт и длительность импульса");
  window.end();
  window.show();
  return Fl::run();
}
