#pragma once
// Windows and controls on FLTK 1.3. Every text arriving here is code page
// 1251 and is shown as UTF-8; texts going back (GetText, user edits) are
// code page 1251 again.
//
// Top-level windows take the outer size of the layout: the client area is
// that size less the frame Windows would draw (WindowsFrame), so the controls
// sit as they were laid out; the window manager adds its own frame outside.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/common/focus_navigation.h"
#include "platform/fltk/fltk_style.h"
#include "platform/fltk/fltk_widgets.h"
#include "platform/fltk/image_decode.h"
#include "platform/platform.h"

class Fl_Group;
class Fl_Widget;
class Fl_Window;

namespace platform::fltk {

class FltkUi;
class FltkWindow;

// What windows and controls share: a place in the tree of controls.
class FltkNode {
 public:
  virtual ~FltkNode() = default;
  // The group child controls go into; null when the node holds none.
  virtual Fl_Group* ChildGroup() = 0;
  // Where the node's client area starts, in its window's coordinates.
  virtual int OriginX() const = 0;
  virtual int OriginY() const = 0;
  virtual FltkWindow* TopWindow() = 0;
};

class FltkControl final : public Control, public FltkNode, public ControlHost {
 public:
  FltkControl(FltkUi& ui, FltkNode& parent, const ControlSpec& desc);
  ~FltkControl() override;
  FltkControl(const FltkControl&) = delete;
  FltkControl& operator=(const FltkControl&) = delete;

  void SetText(const std::string& text) override;
  std::string GetText() const override;
  void SetVisible(bool visible) override;
  bool IsVisible() const override;
  bool IsEnabled() const override;
  void Invalidate() override;

  Fl_Group* ChildGroup() override;
  int OriginX() const override;
  int OriginY() const override;
  FltkWindow* TopWindow() override { return window_; }

  // For the widget (ControlHost).
  const ControlSpec& Desc() const override { return spec_; }
  const std::string& Caption() const override { return caption_; }
  const std::string& Hint() const override { return hint_; }
  const FlFont& Font() const override { return font_; }
  std::optional<RgbaImage> DecodePicture() const override;
  bool Paint(Canvas& canvas, const Rect& client) override;
  void Clicked() override { Click(); }
  void Edited(const std::string& utf8) override;

  void WindowGone() { window_ = nullptr; }
  Fl_Widget* Widget() const { return widget_.Get(); }

 private:
  FltkUi& ui_;
  FltkWindow* window_;
  ControlSpec spec_;
  std::string text_;     // code page 1251
  std::string caption_;  // UTF-8 for display
  std::string hint_;     // UTF-8
  FlFont font_;
  ControlWidgetHandle widget_;  // last: the widget goes before what it shows
};

class FltkWindow final : public Window, public FltkNode, public WindowHost {
 public:
  FltkWindow(FltkUi& ui, const WindowSpec& desc);
  ~FltkWindow() override;
  FltkWindow(const FltkWindow&) = delete;
  FltkWindow& operator=(const FltkWindow&) = delete;

  void SetText(const std::string& text) override;
  std::string GetText() const override { return text_; }
  void SetVisible(bool visible) override { visible ? Show() : Hide(); }
  bool IsVisible() const override;
  bool IsEnabled() const override { return enabled_; }
  void Invalidate() override;

  void Show() override;
  void Hide() override;
  void Activate() override;
  void EnableFocusNavigation() override { navigation_ = true; }
  void Destroy() override;

  Fl_Group* ChildGroup() override;
  int OriginX() const override { return 0; }
  int OriginY() const override { return 0; }
  FltkWindow* TopWindow() override { return this; }

  // For the widget (WindowHost).
  const WindowSpec& Desc() const override { return spec_; }
  bool NavigationEnabled() const override { return navigation_; }
  bool Navigate(NavKey key) override;
  void CloseRequested() override;

  // For the controls.
  void AddControl(FltkControl* control) { controls_.push_back(control); }
  void RemoveControl(FltkControl* control);
  // The icon resources the window would show, best first: its own when it
  // is built in, then its owner's.
  const std::vector<std::string>& IconNames() const { return iconNames_; }
  Fl_Window* Widget() const { return widget_.Get(); }

 private:
  static void RetryFocus(void* self);
  void Decorate();
  void ApplyIcons();

  FltkUi& ui_;
  WindowSpec spec_;
  std::string text_;
  std::string captionUtf8_;
  std::vector<std::string> iconNames_;
  std::vector<FltkControl*> controls_;  // on this window and its panels, creation order
  WindowWidgetHandle widget_;
  bool navigation_ = false;
  bool enabled_ = true;
  bool shownOnce_ = false;
  int focusTries_ = 0;
};

class FltkUi : public Ui {
 public:
  FltkUi();
  ~FltkUi() override;

  void Initialise() override;
  std::unique_ptr<Window> NewWindow(const WindowSpec& desc) override;
  std::unique_ptr<Control> NewControl(Control& parent, const ControlSpec& desc) override;
  void ShowMessage(const std::string& text, const std::string& title) override;
  Window* ActiveWindow() override;

  void Register(FltkWindow* window) { windows_.push_back(window); }
  void Unregister(FltkWindow* window);
  // The icons of windows with none of their own (the message box): those
  // of the first window that has any.
  std::vector<RgbaImage> DefaultIcons() const;

 private:
  static void CheckActivation(void* self);
  FltkWindow* FocusedWindow() const;

  std::vector<FltkWindow*> windows_;
  FltkWindow* active_ = nullptr;
  bool initialised_ = false;
};

}  // namespace platform::fltk
