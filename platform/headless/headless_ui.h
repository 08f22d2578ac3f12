#pragma once
// Windows and controls without a screen: each keeps its text, visibility and
// state in memory, as the simulated platform's do, and every change a person
// would see on a screen (a new text, a repaint of an owner-drawn control, a
// window shown or hidden, a message box) is reported to one observer, which
// the program turns into log lines. Setting the text a control already shows
// is no change. Pictures are not decoded: nothing draws them.
//
// The user's actions are the controls' own functions (Control::Click,
// Control::UserEdit, Window::onCloseRequest), so a program without a user
// can still act as one: press a button, ask its main window to close.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform::headless {

struct VisibleChange {
  enum class What { Text, Repaint, Shown, Hidden, Message };
  const Control* control = nullptr;  // null for a message box
  ControlKind kind = ControlKind::Label;
  What what = What::Text;
  std::string text;  // the new text (Text), the control's text (others), the message (Message)
  std::string previous;  // the text before (Text)
};

class HeadlessUi : public Ui {
 public:
  HeadlessUi() = default;
  ~HeadlessUi() override;
  HeadlessUi(const HeadlessUi&) = delete;
  HeadlessUi& operator=(const HeadlessUi&) = delete;

  void Initialise() override {}
  std::unique_ptr<Window> NewWindow(const WindowSpec& desc) override;
  std::unique_ptr<Control> NewControl(Control& parent, const ControlSpec& desc) override;
  // Reports the message and returns at once: nobody could dismiss it.
  void ShowMessage(const std::string& text, const std::string& title) override;
  Window* ActiveWindow() override { return active_; }

  // Called after every visible change, on the loop's thread.
  std::function<void(const VisibleChange&)> onChange;

  // Controls and windows alive now.
  int LiveControls() const { return live_; }

  // What the controls call; not for the program.
  void Report(const VisibleChange& change) {
    if (onChange) onChange(change);
  }
  Window*& Active() { return active_; }
  int& Live() { return live_; }

 private:
  Window* active_ = nullptr;
  int live_ = 0;
};

}  // namespace platform::headless
