#pragma once
// In-memory windows and controls. They keep what they were created with and
// what the program did to them, and tests use them as a user would: click,
// type (each typed or deleted character is one user change), press keys,
// close, and read back.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/common/focus_navigation.h"
#include "platform/platform.h"

namespace platform::sim {

class SimUi;
class SimWindow;

// Records every drawing call as one line of text.
class RecordingCanvas : public Canvas {
 public:
  void FillRect(const Rect& r, Color fill) override;
  void FillEllipse(const Rect& r, Color fill) override;
  void Arc(const Rect& r, int x1, int y1, int x2, int y2, Color pen, int penWidth) override;
  void Line(int x1, int y1, int x2, int y2, Color pen, int penWidth) override;
  std::vector<std::string> calls;
};

// What windows and controls have in common: their place in the tree of
// controls and their state.
class SimNode {
 public:
  SimNode(SimUi& ui, SimNode* parent, const ControlSpec& desc);
  virtual ~SimNode();
  SimNode(const SimNode&) = delete;
  SimNode& operator=(const SimNode&) = delete;

  virtual Control& AsControl() = 0;

  // The user types text character by character into an edit box.
  void Type(const std::string& text);
  // The user deletes the last character (Backspace at the end).
  void Backspace();
  // The user replaces the whole text at once (select all, paste): one change.
  void Paste(const std::string& text) { AsControl().UserEdit(text); }
  void Click() { AsControl().Click(); }
  std::string Text() { return AsControl().GetText(); }
  // Paints the control onto a recording canvas and returns the calls.
  std::vector<std::string> Paint();
  // Shown on screen: this control and every parent visible.
  bool Showing() const;
  SimWindow* TopWindow();

  ControlSpec desc;
  SimNode* parent;
  std::vector<SimNode*> children;  // creation order
  std::string text;
  bool visible;
  int invalidations = 0;

 protected:
  SimUi& ui_;
};

class SimControl final : public Control, public SimNode {
 public:
  SimControl(SimUi& ui, SimNode* parent, const ControlSpec& desc) : SimNode(ui, parent, desc) {}
  Control& AsControl() override { return *this; }
  void SetText(const std::string& t) override { text = t; }
  std::string GetText() const override { return text; }
  void SetVisible(bool v) override { visible = v; }
  bool IsVisible() const override { return visible; }
  bool IsEnabled() const override { return desc.enabled; }
  void Invalidate() override { ++invalidations; }
};

class SimWindow final : public Window, public SimNode {
 public:
  SimWindow(SimUi& ui, const WindowSpec& desc);
  ~SimWindow() override;
  Control& AsControl() override { return *this; }

  void SetText(const std::string& t) override { text = t; }
  std::string GetText() const override { return text; }
  void SetVisible(bool v) override { v ? Show() : Hide(); }
  bool IsVisible() const override { return visible; }
  bool IsEnabled() const override { return desc.enabled; }
  void Invalidate() override { ++invalidations; }
  void Show() override;
  void Hide() override;
  void Activate() override;
  void EnableFocusNavigation() override { focusNavigation = true; }
  void Destroy() override;

  void RequestClose() {  // the user clicks the close box
    if (onCloseRequest) onCloseRequest();
  }
  void PressKey(NavKey key);
  SimNode* focused = nullptr;

  WindowSpec windowSpec;
  bool focusNavigation = false;
  bool destroyed = false;
  int showCount = 0;
};

struct ShownMessage {
  std::string text;
  std::string title;
  std::int64_t timeMs;
};

class SimUi : public Ui {
 public:
  explicit SimUi(const EventLoop& clock) : clock_(clock) {}

  void Initialise() override { ++initialisations; }
  std::unique_ptr<Window> NewWindow(const WindowSpec& desc) override;
  std::unique_ptr<Control> NewControl(Control& parent, const ControlSpec& desc) override;
  void ShowMessage(const std::string& text, const std::string& title) override;
  Window* ActiveWindow() override { return active; }

  // The sim object behind a window or control the program holds.
  static SimWindow& Of(Window& window) { return dynamic_cast<SimWindow&>(window); }
  static SimNode& Of(Control& control) { return dynamic_cast<SimNode&>(control); }

  std::vector<SimWindow*> windows;  // live windows, creation order
  std::vector<ShownMessage> messages;
  // Runs while a message box is open: a test may advance the clock here,
  // which is the nested message loop of a modal box.
  std::function<void(const ShownMessage&)> onMessage;
  SimWindow* active = nullptr;
  int initialisations = 0;
  int liveControls = 0;  // windows included
  // The text of every window and control when it was destroyed, in order.
  std::vector<std::string> destroyed;

 private:
  const EventLoop& clock_;
};

}  // namespace platform::sim
