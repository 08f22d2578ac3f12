#pragma once
// The FLTK widgets behind the controls and windows. A widget knows the
// control or window it shows only through the small host interfaces below,
// so this file depends on nothing of fltk_ui (which builds on it). A host
// reaches its widget only through the handle it owns (ControlWidgetHandle,
// WindowWidgetHandle), which is also what an edit box's text goes through.

#include <FL/Fl_Double_Window.H>

#include <memory>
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

 protected:
  ~WindowHost() = default;
};

// The navigation key an FLTK key event stands for, if any.
std::optional<NavKey> NavKeyOf(int flKey, int flState);
// Tab and the cursor and page keys, with any modifiers: FLTK would move the
// focus with them, so the window takes them all.
bool IsMovementKey(int flKey);

// Widgets are made outside any group and added where they belong: while
// this lives, a new widget goes into no group by itself.
class NoCurrentGroup {
 public:
  NoCurrentGroup() : saved_(Fl_Group::current()) { Fl_Group::current(nullptr); }
  ~NoCurrentGroup() { Fl_Group::current(saved_); }
  NoCurrentGroup(const NoCurrentGroup&) = delete;
  NoCurrentGroup& operator=(const NoCurrentGroup&) = delete;

 private:
  Fl_Group* saved_;
};

// The one record a host and its widget share. Either may go first: FLTK
// deletes a widget with its group (so a control's widget goes with its
// window while the control lives on), and a widget whose host goes from
// inside one of the widget's own callbacks is deleted later, when FLTK is
// out of it. So both hold the record, and each strikes out only itself when
// it goes: the widget its own pointer, the host's handle the host. Neither
// side ever clears a pointer of the other's.
template <class Host>
struct WidgetLink {
  Host* host = nullptr;
  Fl_Widget* widget = nullptr;
};

// Takes a widget out of its group (which is redrawn), hides it and leaves
// it to FLTK to delete when it is safe, even from inside its own callback.
void DiscardWidget(Fl_Widget* widget);

// What a host owns of its widget: the widget while it lives, null once FLTK
// deleted it. Released (by Release or on destruction), the handle tells the
// widget that its host is gone and discards it.
template <class Host, class Widget>
class WidgetHandle {
 public:
  WidgetHandle() = default;
  ~WidgetHandle() { Release(); }
  WidgetHandle(const WidgetHandle&) = delete;
  WidgetHandle& operator=(const WidgetHandle&) = delete;

  Widget* Get() const { return link_ ? static_cast<Widget*>(link_->widget) : nullptr; }
  Widget* operator->() const { return Get(); }
  explicit operator bool() const { return Get() != nullptr; }

  void Release() {
    if (!link_) return;
    link_->host = nullptr;
    if (link_->widget) DiscardWidget(link_->widget);
    link_.reset();
  }

 protected:
  // A new record for a widget about to be made for host.
  const std::shared_ptr<WidgetLink<Host>>& Open(Host& host) {
    Release();
    link_ = std::make_shared<WidgetLink<Host>>();
    link_->host = &host;
    return link_;
  }

 private:
  std::shared_ptr<WidgetLink<Host>> link_;
};

// A control's widget: the FLTK class of its kind.
class ControlWidgetHandle final : public WidgetHandle<ControlHost, Fl_Widget> {
 public:
  // Makes the widget of the host's kind at (x, y, w, h) in window
  // coordinates, in no group yet; an edit box starts with the host's text.
  void Make(ControlHost& host, int x, int y, int w, int h);
  // An edit box's text as UTF-8; "" for any other kind or no widget.
  std::string EditText() const;
  // Gives an edit box a new text (UTF-8), the caret kept at its character
  // (KeepCaret). False when the text is the same, or there is no edit box.
  bool ReplaceEditText(const std::string& utf8);
};

class WindowWidget : public Fl_Double_Window {
 public:
  WindowWidget(std::shared_ptr<WidgetLink<WindowHost>> link, int x, int y, int w, int h);
  ~WindowWidget() override;
  int handle(int event) override;
  void flush() override;

 private:
  static void OnClose(Fl_Widget* widget, void*);
  WindowHost* Owner() const { return link_->host; }
  std::shared_ptr<WidgetLink<WindowHost>> link_;
  int dragX_ = 0, dragY_ = 0;
  bool dragging_ = false;
};

// A top-level window's widget.
class WindowWidgetHandle final : public WidgetHandle<WindowHost, WindowWidget> {
 public:
  // Makes the window widget at (x, y, w, h), its children to be added.
  void Make(WindowHost& host, int x, int y, int w, int h);
};

}  // namespace platform::fltk
