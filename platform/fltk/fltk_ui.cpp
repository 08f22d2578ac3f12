/*
 * Puts the platform's windows and controls on FLTK widgets. Callers' texts are code page 1251 and
 * are converted to UTF-8 on the way to a widget and back on the way out. Each window keeps a list
 * of its controls, used for keyboard navigation and to tell them when the window goes; FltkUi
 * keeps a list of the windows, used to find the focused one and a default icon. Initialise runs
 * before the first window, control or message box is made, and its check turns focus changes into
 * activation callbacks.
 */
#include "platform/fltk/fltk_ui.h"

#include <FL/Fl.H>
#include <FL/Fl_Group.H>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/cp1251.h"
#include "platform/fltk/fltk_message_box.h"
#include "platform/fltk/fltk_tooltip.h"
#include "platform/fltk/fltk_widgets.h"
#include "platform/fltk/fltk_x11.h"
#include "platform/resources.h"

namespace platform::fltk {

namespace {

// An entry comes either as a decoded image or as PNG bytes still to be decoded; one that fails to
// decode is dropped and the rest are kept. An unknown or empty name gives an empty list.
std::vector<RgbaImage> LoadIcons(const std::string& name) {
  std::vector<RgbaImage> icons;
  if (name.empty()) return icons;
  const EmbeddedResource* resource = LookupResource(name);
  if (!resource || !resource->data) return icons;
  for (IconImage& entry : DecodeIco(resource->data, resource->size)) {
    if (!entry.image.Empty()) {
      icons.push_back(std::move(entry.image));
    } else if (std::optional<RgbaImage> png = DecodePng(entry.png.data(), entry.png.size())) {
      icons.push_back(std::move(*png));
    }
  }
  return icons;
}

std::optional<RgbaImage> LoadBitmap(const std::string& name) {
  if (name.empty()) return std::nullopt;
  const EmbeddedResource* resource = LookupResource(name);
  if (!resource || !resource->data) return std::nullopt;
  return DecodeBmp(resource->data, resource->size);
}

// The C library's short name is the part of argv[0] after the last slash, so "/usr/bin/demo" gives
// "demo"; the fixed word covers a program started with an empty name.
std::string ProgramName() {
  return program_invocation_short_name && *program_invocation_short_name ? program_invocation_short_name
                                                                           : "program";
}

}  // namespace

// ---- controls ------------------------------------------------------------------

FltkControl::FltkControl(FltkUi& ui, FltkNode& parent, const ControlSpec& desc)
    : ui_(ui),
      window_(parent.TopWindow()),
      spec_(desc),
      text_(desc.text),
      caption_(DisplayText(desc.text)),
      hint_(DisplayText(desc.hint)),
      font_(ResolveFont(desc.font)) {
  // FLTK counts a widget's position from its window, not from its group, so the parent's origin is
  // added: a control at (5, 6) on a panel at (10, 20) is made at (15, 26).
  const int x = parent.OriginX() + desc.rect.left, y = parent.OriginY() + desc.rect.top;
  widget_.Make(*this, x, y, std::max(desc.rect.width, 0), std::max(desc.rect.height, 0));
  if (!desc.visible) widget_->hide();
  if (!desc.enabled) widget_->deactivate();
  if (Fl_Group* group = parent.ChildGroup()) {
    group->add(widget_.Get());
    group->redraw();
  }
  if (window_) window_->AddControl(this);
}

// The widget goes with its handle, the last member.
FltkControl::~FltkControl() {
  // Leaves the window's list while the widget still exists, so Navigate never meets a control that
  // is half destroyed.
  if (window_) window_->RemoveControl(this);
}

// An edit box gets the text itself, other kinds draw the caption with its normalised line breaks.
// When ReplaceEditText returns false no redraw is asked for. Without a widget only the stored
// strings change.
void FltkControl::SetText(const std::string& text) {
  text_ = text;
  caption_ = DisplayText(text);
  if (!widget_) return;
  if (spec_.kind == ControlKind::Edit && !widget_.ReplaceEditText(core::Cp1251ToUtf8(text))) return;
  widget_->redraw();
}

// What the user types lives in the widget, so an edit box is read from there; text_ is only the
// fallback once the widget is gone.
std::string FltkControl::GetText() const {
  if (spec_.kind == ControlKind::Edit && widget_) return core::Utf8ToCp1251(widget_.EditText());
  return text_;
}

void FltkControl::SetVisible(bool visible) {
  spec_.visible = visible;
  if (!widget_) return;
  visible ? widget_->show() : widget_->hide();
  // The parent repaints the area a hidden control leaves behind.
  if (widget_->parent()) widget_->parent()->redraw();
}

// Decodes afresh at each call and keeps nothing here.
std::optional<RgbaImage> FltkControl::DecodePicture() const {
  if (spec_.kind != ControlKind::Image) return std::nullopt;
  return LoadBitmap(spec_.bitmapResource);
}

// This is the control's own flag: a visible control on a hidden panel still counts as visible.
// Navigate asks for the whole chain of parents instead.
bool FltkControl::IsVisible() const { return widget_ ? widget_->visible() != 0 : spec_.visible; }
bool FltkControl::IsEnabled() const { return widget_ ? widget_->active() != 0 : spec_.enabled; }

void FltkControl::Invalidate() {
  if (widget_) widget_->redraw();
}

// A control placed on a non-panel becomes its sibling in FLTK, yet its position still counts from
// this control's origin.
Fl_Group* FltkControl::ChildGroup() {
  if (!widget_) return nullptr;
  if (spec_.kind == ControlKind::Panel) return widget_->as_group();
  return widget_->parent();  // controls placed on a control that holds none go on its parent
}

int FltkControl::OriginX() const { return widget_ ? widget_->x() : spec_.rect.left; }
int FltkControl::OriginY() const { return widget_ ? widget_->y() : spec_.rect.top; }

void FltkControl::Edited(const std::string& utf8) { UserEdit(core::Utf8ToCp1251(utf8)); }

// False tells the caller that no handler painted anything.
bool FltkControl::Paint(Canvas& canvas, const Rect& client) {
  if (!onPaint) return false;
  onPaint(canvas, client);
  return true;
}

// ---- windows -------------------------------------------------------------------

FltkWindow::FltkWindow(FltkUi& ui, const WindowSpec& desc)
    : ui_(ui), spec_(desc), text_(desc.caption), captionUtf8_(core::Cp1251ToUtf8(desc.caption)) {
  Rect r = desc.rect;
  // Without clientSizing the given size includes the Windows frame, while FLTK sizes the inside.
  // With insets of 8 left and right, a width of 400 becomes 384. The clamp below keeps a tiny
  // window at one pixel or more.
  if (!desc.clientSizing) {
    const FrameInsets f = WindowsFrame(desc.borderStyle);
    r.width -= f.left + f.right;
    r.height -= f.top + f.bottom;
  }
  r.width = std::max(r.width, 1);
  r.height = std::max(r.height, 1);
  widget_.Make(*this, r.left, r.top, r.width, r.height);
  widget_->copy_label(captionUtf8_.c_str());
  widget_->color(ToFl(desc.color));
  widget_->box(FL_FLAT_BOX);
  static const std::string xclass = ProgramName();
  widget_->xclass(xclass.c_str());
  if (desc.borderStyle == BorderStyle::Borderless) widget_->border(0);
  // A maximum of 0 means no limit in FLTK; equal minimum and maximum fix the size.
  if (IsSizeable(desc.borderStyle))
    widget_->size_range(16, 16, 0, 0);
  else
    widget_->size_range(r.width, r.height, r.width, r.height);

  // The icons are decoded when the window is first shown.
  if (!desc.iconResource.empty() && LookupResource(desc.iconResource)) iconNames_.push_back(desc.iconResource);
  if (auto* owner = dynamic_cast<FltkWindow*>(desc.owner))
    for (const std::string& name : owner->IconNames())
      if (std::find(iconNames_.begin(), iconNames_.end(), name) == iconNames_.end()) iconNames_.push_back(name);
  // Registered last, when the widget is complete, since FltkUi compares the widgets of all
  // registered windows with the focus.
  ui_.Register(this);
}

FltkWindow::~FltkWindow() {
  // Controls that outlive their window keep working on nothing.
  for (FltkControl* c : controls_) c->WindowGone();
  Destroy();
}

// Each window decodes its icons for itself when it is first shown and
// keeps nothing: three small images, decoded in well under a millisecond.
void FltkWindow::ApplyIcons() {
  // The first name that yields an icon wins. The window's own name stands before its owner's, so
  // the owner's icon serves as the fallback.
  for (const std::string& name : iconNames_) {
    const std::vector<RgbaImage> icons = LoadIcons(name);
    if (icons.empty()) continue;
    SetWindowIcons(widget_.Get(), icons);
    return;
  }
}

void FltkWindow::SetText(const std::string& text) {
  text_ = text;
  captionUtf8_ = core::Cp1251ToUtf8(text);
  if (widget_) widget_->copy_label(captionUtf8_.c_str());
}

// An iconized window is still shown to FLTK but not visible, so both are asked.
bool FltkWindow::IsVisible() const { return widget_ && widget_->shown() && widget_->visible(); }

void FltkWindow::Invalidate() {
  if (widget_) widget_->redraw();
}

// Position and the initial minimized or maximized state apply to the first showing only; later
// calls leave the window where the user put it.
void FltkWindow::Show() {
  if (!widget_) return;
  // FLTK makes a new X window each time it shows a hidden one, so what
  // lives on the X window is given again.
  const bool created = !widget_->shown();
  if (!shownOnce_) {
    // Left and Top place the outer window, frame included, as on Windows.
    ShowAt(widget_.Get(), spec_.rect.left, spec_.rect.top);
  } else {
    widget_->show();
  }
  if (created) Decorate();
  if (!shownOnce_) {
    shownOnce_ = true;
    if (spec_.windowState == WindowState::Minimized) {
      // Returns before Activate, whose show() would bring the window back from its icon.
      widget_->iconize();
      return;
    }
    // Maximized without a window manager: the window takes the work area.
    if (spec_.windowState == WindowState::Maximized && !RequestMaximized(widget_.Get())) {
      int x, y, w, h;
      Fl::screen_work_area(x, y, w, h, widget_->x(), widget_->y());
      widget_->resize(x, y, w, h);
    }
  }
  Activate();
}

void FltkWindow::Decorate() {
  ApplyIcons();
  if (spec_.alphaBlend < 255) SetOpacity(widget_.Get(), spec_.alphaBlend);
  // An owner takes precedence: noTaskbarButton is looked at only for a window without one.
  if (auto* owner = dynamic_cast<FltkWindow*>(spec_.owner)) {
    SetOwner(widget_.Get(), owner->Widget());
  } else if (spec_.noTaskbarButton) {
    SetSkipTaskbar(widget_.Get());
  }
}

void FltkWindow::Hide() {
  Fl::remove_timeout(&FltkWindow::RetryFocus, this);
  if (widget_) widget_->hide();
}

// Dropping a pending retry first keeps a single chain of timeouts running; two chains would use up
// the shared counter twice as fast.
void FltkWindow::Activate() {
  if (!widget_ || !widget_->shown()) return;
  widget_->show();  // raises it
  focusTries_ = 0;
  Fl::remove_timeout(&FltkWindow::RetryFocus, this);
  RetryFocus(this);
}

// The window may not be mapped yet right after show(); ask again shortly.
void FltkWindow::RetryFocus(void* data) {
  auto* self = static_cast<FltkWindow*>(data);
  if (!self->widget_ || !self->widget_->shown()) return;
  if (RequestKeyboardFocus(self->widget_.Get())) return;
  // The first try is immediate and up to 99 more follow at 20 ms, so it gives up after about two
  // seconds.
  if (++self->focusTries_ < 100) Fl::add_timeout(0.02, &FltkWindow::RetryFocus, self);
}

// The timeout holds a bare pointer to this window and must go before it does. Unregistering
// precedes the release so that no focus lookup compares against a widget already gone.
void FltkWindow::Destroy() {
  Fl::remove_timeout(&FltkWindow::RetryFocus, this);
  ui_.Unregister(this);
  widget_.Release();
}

Fl_Group* FltkWindow::ChildGroup() { return widget_.Get(); }

void FltkWindow::RemoveControl(FltkControl* control) { std::erase(controls_, control); }

// Only controls that can take the focus now are listed, and kinds runs parallel to order, so
// NextFocus's result indexes both. With an edit box, a hidden edit box and a focused button, order
// holds two entries and current is 1; it stays -1 when the focus is elsewhere.
bool FltkWindow::Navigate(NavKey key) {
  std::vector<FltkControl*> order;
  for (FltkControl* c : controls_) {
    Fl_Widget* w = c->Widget();
    if (IsFocusable(c->Desc().kind) && w && w->visible_r() && w->active_r()) order.push_back(c);
  }
  std::vector<ControlKind> kinds;
  int current = -1;
  for (std::size_t i = 0; i < order.size(); ++i) {
    kinds.push_back(order[i]->Desc().kind);
    if (order[i]->Widget() == Fl::focus()) current = static_cast<int>(i);
  }
  const int next = NextFocus(kinds, current, key);
  if (next < 0) return false;
  // An edit box reached by Tab shows its text selected, as FLTK does it.
  Fl_Widget* target = order[next]->Widget();
  // take_focus() fails when the widget declines the focus event; the focus is then set directly.
  if (!target->take_focus()) Fl::focus(target);
  target->redraw();
  return true;
}

// Closes nothing itself; what happens is up to the handler.
void FltkWindow::CloseRequested() {
  if (onCloseRequest) onCloseRequest();
}

void FltkUi::ShowMessage(const std::string& text, const std::string& title) {
  if (!initialised_) Initialise();
  ApplyOptions();
  RunMessageBox(text, title, DefaultIcons());
}

// ---- the toolkit -------------------------------------------------------------------

FltkUi::FltkUi() = default;

FltkUi::~FltkUi() {
  // The check carries a pointer to this object and would otherwise outlive it.
  if (initialised_) Fl::remove_check(&FltkUi::CheckActivation, this);
}

void FltkUi::Initialise() {
  if (initialised_) return;
  initialised_ = true;
  ApplyPalette();
  Tooltips().SetFont(ResolveFont(FontSpec{.FontName = "Tahoma", .FontSize = 8}));
  Fl::add_check(&FltkUi::CheckActivation, this);
}

std::unique_ptr<Window> FltkUi::NewWindow(const WindowSpec& desc) {
  if (!initialised_) Initialise();
  return std::make_unique<FltkWindow>(*this, desc);
}

std::unique_ptr<Control> FltkUi::NewControl(Control& parent, const ControlSpec& desc) {
  if (!initialised_) Initialise();
  // A parent that is not one of this backend's nodes gives null, not an exception.
  auto* node = dynamic_cast<FltkNode*>(&parent);
  if (!node) return nullptr;
  return std::make_unique<FltkControl>(*this, *node, desc);
}

std::vector<RgbaImage> FltkUi::DefaultIcons() const {
  for (FltkWindow* window : windows_)
    for (const std::string& name : window->IconNames())
      if (std::vector<RgbaImage> icons = LoadIcons(name); !icons.empty()) return icons;
  return {};
}

// Clearing active_ keeps CheckActivation from calling onDeactivate on a destroyed window.
void FltkUi::Unregister(FltkWindow* window) {
  std::erase(windows_, window);
  if (active_ == window) active_ = nullptr;
}

// Climbs from the focused widget through nested windows to the outermost one. The result is null
// when that is not a registered window, as with the message box, so opening one deactivates the
// window behind it.
FltkWindow* FltkUi::FocusedWindow() const {
  Fl_Widget* focus = Fl::focus();
  if (!focus) return nullptr;
  Fl_Window* top = focus->as_window() ? focus->as_window() : focus->top_window();
  while (top && top->window()) top = top->top_window();
  for (FltkWindow* w : windows_)
    if (w->Widget() == top) return w;
  return nullptr;
}

Window* FltkUi::ActiveWindow() { return FocusedWindow(); }

// Runs before the loop waits: reports a change of the window that has the
// keyboard focus as deactivation of the old and activation of the new one.
void FltkUi::CheckActivation(void* data) {
  auto* self = static_cast<FltkUi*>(data);
  FltkWindow* now = self->FocusedWindow();
  if (now == self->active_) return;
  FltkWindow* before = self->active_;
  // Updated before the callbacks: a handler that runs a nested loop gets here again and must not
  // report the same change twice.
  self->active_ = now;
  if (before && before->onDeactivate) before->onDeactivate();
  // The deactivation may have destroyed the newly active window.
  if (now && std::find(self->windows_.begin(), self->windows_.end(), now) != self->windows_.end() &&
      self->active_ == now && now->onActivate)
    now->onActivate();
}

}  // namespace platform::fltk
