#include "platform/fltk/fltk_widgets.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/fl_draw.H>
#include <X11/keysym.h>

#include <algorithm>
#include <memory>

#include "core/cp1251.h"
#include "platform/fltk/drawing_math.h"
#include "platform/fltk/first_paint.h"
#include "platform/fltk/fltk_tooltip.h"
#include "platform/fltk/fltk_x11.h"

namespace platform::fltk {

namespace {

const Fl_Color kAccent = fl_rgb_color(0, 120, 215);

// ---- the owner-drawn canvas ------------------------------------------------

class FlCanvas final : public Canvas {
 public:
  FlCanvas(int originX, int originY) : ox_(originX), oy_(originY) {}
  ~FlCanvas() override { fl_line_style(0); }

  void FillRect(const Rect& r, Color fill) override {
    if (r.width <= 0 || r.height <= 0) return;
    fl_color(ToFl(fill));
    fl_rectf(ox_ + r.left, oy_ + r.top, r.width, r.height);
  }
  void FillEllipse(const Rect& r, Color fill) override {
    if (r.width <= 0 || r.height <= 0) return;
    fl_color(ToFl(fill));
    fl_pie(ox_ + r.left, oy_ + r.top, r.width, r.height, 0, 360);
  }
  void Arc(const Rect& r, int x1, int y1, int x2, int y2, Color pen, int penWidth) override {
    if (r.width <= 0 || r.height <= 0) return;
    const ArcAngles a = GdiArcAngles(r, x1, y1, x2, y2);
    Pen(pen, penWidth);
    fl_arc(ox_ + r.left, oy_ + r.top, r.width, r.height, a.start, a.end);
  }
  void Line(int x1, int y1, int x2, int y2, Color pen, int penWidth) override {
    Pen(pen, penWidth);
    fl_line(ox_ + x1, oy_ + y1, ox_ + x2, oy_ + y2);
  }

 private:
  static void Pen(Color pen, int width) {
    fl_color(ToFl(pen));
    fl_line_style(FL_SOLID, width > 1 ? width : 0);
  }
  int ox_, oy_;
};

// ---- behaviour every control widget shares ----------------------------------

// A control widget on an FLTK base class, holding its end of the record it
// shares with its control's handle: on its way out it drops its tooltip and
// strikes itself from the record.
template <class Base>
class ControlWidget : public Base {
 public:
  ControlWidget(std::shared_ptr<WidgetLink<ControlHost>> link, int x, int y, int w, int h)
      : Base(x, y, w, h), link_(std::move(link)) {}
  ~ControlWidget() override {
    Tooltips().Leave(this);
    link_->widget = nullptr;
  }
  // The control, or null once it is gone.
  ControlHost* Owner() const { return link_->host; }

 protected:
  // Tooltips: shown when the pointer rests on a control with a hint, gone
  // on leaving, a click, a key or hiding. Call first in handle().
  void TrackTooltip(int event) {
    if (!Owner()) return;
    switch (event) {
      case FL_ENTER:
      case FL_MOVE:
        if (!Owner()->Hint().empty()) Tooltips().Enter(this, Owner()->Hint());
        break;
      case FL_LEAVE:
      case FL_PUSH:
      case FL_HIDE:
      case FL_KEYBOARD:
        Tooltips().Leave(this);
        break;
      default:
        break;
    }
  }
  // A control with a hint takes the pointer's comings and goings, so FLTK
  // keeps sending it FL_MOVE and FL_LEAVE.
  int WithHint(int event, int result) const {
    if (Owner() && !Owner()->Hint().empty() && (event == FL_ENTER || event == FL_MOVE || event == FL_LEAVE)) return 1;
    return result;
  }
  // The background and edge of the control. Returns the inset the edge took.
  int DrawBackground() {
    fl_color(this->color());
    fl_rectf(this->x(), this->y(), this->w(), this->h());
    const int inset = EdgeInset(Owner()->Desc().edge, Owner()->Desc().kind);
    if (inset > 0) DrawSunkenEdge(this->x(), this->y(), this->w(), this->h());
    return inset;
  }

 private:
  std::shared_ptr<WidgetLink<ControlHost>> link_;
};

// Label, lamp and picture: a plain area drawn over the control's background
// and edge; each kind draws its content and may take the mouse.
class PlainWidget : public ControlWidget<Fl_Widget> {
 public:
  using ControlWidget::ControlWidget;
  int handle(int event) final {
    TrackTooltip(event);
    if (Owner())
      if (const int taken = HandleOwn(event)) return taken;
    return WithHint(event, Fl_Widget::handle(event));
  }
  void draw() final {
    if (!Owner()) return;
    const int inset = DrawBackground();
    const int cw = w() - 2 * inset, ch = h() - 2 * inset;
    if (cw <= 0 || ch <= 0) return;
    fl_push_clip(x() + inset, y() + inset, cw, ch);
    DrawContent(x() + inset, y() + inset, cw, ch);
    fl_pop_clip();
  }

 protected:
  // The kind's own use of an event; 0 leaves it to the common handling.
  virtual int HandleOwn(int) { return 0; }
  // Draws inside the edge, clipped to (x, y, w, h).
  virtual void DrawContent(int x, int y, int w, int h) = 0;
};

// ---- Button -----------------------------------------------------------------

class ButtonWidget final : public ControlWidget<Fl_Button> {
 public:
  ButtonWidget(std::shared_ptr<WidgetLink<ControlHost>> link, int x, int y, int w, int h)
      : ControlWidget(std::move(link), x, y, w, h) {
    callback(&ButtonWidget::OnClick);
    when(FL_WHEN_RELEASE);
  }

  int handle(int event) override {
    TrackTooltip(event);
    switch (event) {
      case FL_ENTER:
        hover_ = true;
        redraw();
        break;
      case FL_LEAVE:
        hover_ = false;
        redraw();
        break;
      case FL_FOCUS:
      case FL_UNFOCUS:
        // What Fl_Button does with the focus shown, without its look at
        // FLTK's options (which reads the preference files; see ApplyOptions).
        redraw();
        return 1;
      case FL_KEYBOARD:
        if (NavKeyOf(Fl::event_key(), Fl::event_state())) return 0;  // the window moves the focus
        break;
      case FL_SHORTCUT:
        if (Owner() && Owner()->Desc().isDefault &&
            (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter) && active_r() && visible_r()) {
          Owner()->Clicked();
          return 1;
        }
        break;
    }
    const int r = Fl_Button::handle(event);
    return event == FL_ENTER || event == FL_LEAVE ? 1 : r;
  }

  void draw() override {
    if (!Owner()) return;
    ButtonLook look = ButtonLook::Normal;
    if (!active_r()) look = ButtonLook::Disabled;
    else if (value()) look = ButtonLook::Pressed;
    else if (hover_) look = ButtonLook::Hover;
    const bool focused = Fl::focus() == this;  // the focus is always shown (ApplyOptions)
    DrawPushButton(x(), y(), w(), h(), look, focused, Owner()->Desc().isDefault);
    const FlFont& f = Owner()->Font();
    fl_font(f.face, f.size);
    fl_color(look == ButtonLook::Disabled ? fl_rgb_color(131, 131, 131) : f.color);
    fl_push_clip(x() + 2, y() + 2, w() - 4, h() - 4);
    DrawText(Owner()->Caption(), x() + 4, y() + 3, w() - 8, h() - 6,
             FL_ALIGN_CENTER | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
    fl_pop_clip();
  }


 private:
  static void OnClick(Fl_Widget* w, void*) {
    auto* self = static_cast<ButtonWidget*>(w);
    if (self->Owner()) self->Owner()->Clicked();
  }
  bool hover_ = false;
};

// ---- Edit ---------------------------------------------------------------------

// Fl_Input draws its text from the left. A right-aligned or centred edit
// box narrows the widget's own idea of its area around the text while FLTK
// draws it or handles the mouse, so the caret, the selection and clicks all
// line up with the text where it is shown.
class EditWidget final : public ControlWidget<Fl_Input> {
 public:
  EditWidget(std::shared_ptr<WidgetLink<ControlHost>> link, int x, int y, int w, int h)
      : ControlWidget(std::move(link), x, y, w, h) {
    when(FL_WHEN_CHANGED);
    callback(&EditWidget::OnChange);
  }

  int handle(int event) override {
    TrackTooltip(event);
    // Enter does nothing in an edit box: it neither moves the focus nor
    // reaches a button as a shortcut.
    if ((event == FL_KEYBOARD || event == FL_SHORTCUT) && Fl::focus() == this &&
        (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter))
      return 1;
    if (event == FL_KEYBOARD) {
      if (auto key = NavKeyOf(Fl::event_key(), Fl::event_state())) {
        if (*key != NavKey::Left && *key != NavKey::Right) return 0;  // the window moves the focus
        Fl_Input::handle(event);
        return 1;  // the caret moves; never the focus
      }
    }
    int r;
    if (event == FL_PUSH || event == FL_DRAG || event == FL_RELEASE) {
      Narrowed narrowed(*this);
      r = Fl_Input::handle(event);
    } else {
      r = Fl_Input::handle(event);
    }
    if (event == FL_FOCUS || event == FL_UNFOCUS || event == FL_KEYBOARD || event == FL_PASTE ||
        event == FL_PUSH || event == FL_DRAG || event == FL_RELEASE)
      redraw();
    return WithHint(event, r);
  }

  // Edge::Sunken (and Edge::Default) is the sunken client edge of a Windows
  // edit box: two pixels, dark on the top and left, light on the bottom and
  // right. Edge::Flat has none: the text area reaches the border.
  void draw() override {
    if (!Owner()) return;
    const int inset = DrawBackground();
    Narrowed narrowed(*this);
    Fl_Input_::drawtext(x() + inset, y() + inset, w() - 2 * inset, h() - 2 * inset);
  }

 private:
  // While alive, the widget's x and width cover only the text (plus room
  // for the caret) where the alignment puts it.
  class Narrowed {
   public:
    explicit Narrowed(EditWidget& e) : e_(e), x_(e.x()), w_(e.w()) {
      const TextAlignment alignment = e.Owner() ? e.Owner()->Desc().alignment : TextAlignment::Left;
      if (alignment == TextAlignment::Left) return;
      fl_font(e.textfont(), e.textsize());
      const char* text = e.value();
      double tw = 0;
      if (e.input_type() == FL_SECRET_INPUT) {
        tw = fl_width("*") * fl_utf_nb_char(reinterpret_cast<const unsigned char*>(text), e.size());
      } else {
        tw = fl_width(text, e.size());
      }
      const int inset = EdgeInset(e.Owner()->Desc().edge, ControlKind::Edit);
      const int room = e.w() - 2 * inset - static_cast<int>(tw) - 8;  // margins and caret
      if (room <= 0) return;
      const int shift = alignment == TextAlignment::Centre ? room / 2 : room;
      e.x(x_ + shift);
      e.w(w_ - room);
    }
    ~Narrowed() {
      e_.x(x_);
      e_.w(w_);
    }

   private:
    EditWidget& e_;
    int x_, w_;
  };

  static void OnChange(Fl_Widget* w, void*) {
    auto* self = static_cast<EditWidget*>(w);
    if (self->Owner()) self->Owner()->Edited(self->value());
  }
};

// ---- Label ----------------------------------------------------------------------

class LabelWidget final : public PlainWidget {
 public:
  using PlainWidget::PlainWidget;

 protected:
  void DrawContent(int x, int y, int w, int h) override {
    const FlFont& f = Owner()->Font();
    fl_font(f.face, f.size);
    fl_color(active_r() ? f.color : fl_rgb_color(109, 109, 109));
    DrawText(Owner()->Caption(), x, y, w, h, FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
  }
};

// ---- Lamp (owner-drawn) ----------------------------------------------------------

class OwnerDrawnWidget final : public PlainWidget {
 public:
  using PlainWidget::PlainWidget;

 protected:
  void DrawContent(int x, int y, int w, int h) override {
    FlCanvas canvas(x, y);
    Owner()->Paint(canvas, Rect{0, 0, w, h});
  }
};

// ---- Image ----------------------------------------------------------------------

class ImageWidget final : public PlainWidget {
 public:
  using PlainWidget::PlainWidget;

 protected:
  int HandleOwn(int event) override {
    if (event == FL_PUSH) {
      Fl_Widget::handle(event);
      return 1;
    }
    if (event == FL_RELEASE && Fl::event_inside(this)) {
      Owner()->Clicked();
      return 1;
    }
    return 0;
  }
  void DrawContent(int x, int y, int cw, int ch) override {
    if (!prepared_ || (Owner()->Desc().stretch && (preparedW_ != cw || preparedH_ != ch))) Prepare(cw, ch);
    if (shown_) shown_->draw(x, y);  // an empty picture shows the control colour
  }

 private:
  // The picture is decoded when it is first drawn, not when the control is
  // made: a window that stays hidden never pays for it. It is scaled once
  // per size and only the result is kept: smooth stretching averages the
  // covered source area, the other mode picks the nearest pixel.
  void Prepare(int cw, int ch) {
    prepared_ = true;
    preparedW_ = cw, preparedH_ = ch;
    shown_.reset();
    std::vector<uchar>().swap(pixels_);
    const std::optional<RgbaImage> source = Owner()->DecodePicture();
    if (!source) return;
    const ControlSpec& desc = Owner()->Desc();
    const int tw = desc.stretch ? cw : source->width, th = desc.stretch ? ch : source->height;
    if (tw <= 0 || th <= 0) return;
    const std::size_t count = static_cast<std::size_t>(tw) * th;
    if (tw == source->width && th == source->height) {
      pixels_.resize(count * 3);
      for (std::size_t i = 0; i < count; ++i) std::copy_n(&source->pixels[i * 4], 3, &pixels_[i * 3]);
    } else if (desc.smoothStretch) {
      const RgbaImage scaled = Resample(*source, tw, th);
      if (scaled.Empty()) return;
      pixels_.resize(count * 3);
      for (std::size_t i = 0; i < count; ++i) std::copy_n(&scaled.pixels[i * 4], 3, &pixels_[i * 3]);
    } else {
      pixels_.resize(count * 3);
      for (int y = 0; y < th; ++y)
        for (int x = 0; x < tw; ++x) {
          const int sx = static_cast<int>(static_cast<long long>(x) * source->width / tw);
          const int sy = static_cast<int>(static_cast<long long>(y) * source->height / th);
          std::copy_n(&source->pixels[(static_cast<std::size_t>(sy) * source->width + sx) * 4], 3,
                      &pixels_[(static_cast<std::size_t>(y) * tw + x) * 3]);
        }
    }
    shown_ = std::make_unique<Fl_RGB_Image>(pixels_.data(), tw, th, 3);
  }
  std::vector<uchar> pixels_;
  std::unique_ptr<Fl_RGB_Image> shown_;
  bool prepared_ = false;
  int preparedW_ = 0, preparedH_ = 0;
};

// ---- Panel -------------------------------------------------------------------------

// One bevel, width pixels deep, at (x, y, w, h), which shrinks by it: a
// raised bevel is light on the top and left and dark on the bottom and
// right, a lowered one the reverse; Bevel::Off draws and takes nothing.
void DrawBevel(int& x, int& y, int& w, int& h, int width, Bevel bevel, Fl_Color light, Fl_Color dark) {
  if (bevel == Bevel::Off) return;
  const Fl_Color topLeft = bevel == Bevel::Raised ? light : dark;
  const Fl_Color bottomRight = bevel == Bevel::Raised ? dark : light;
  for (int i = 0; i < width && w - 2 * i > 1 && h - 2 * i > 1; ++i) {
    fl_color(topLeft);
    fl_xyline(x + i, y + i, x + w - 2 - i);
    fl_yxline(x + i, y + i, y + h - 2 - i);
    fl_color(bottomRight);
    fl_xyline(x + i, y + h - 1 - i, x + w - 1 - i);
    fl_yxline(x + w - 1 - i, y + i, y + h - 1 - i);
  }
  x += width, y += width, w -= 2 * width, h -= 2 * width;
}

class PanelWidget final : public ControlWidget<Fl_Group> {
 public:
  PanelWidget(std::shared_ptr<WidgetLink<ControlHost>> link, int x, int y, int w, int h)
      : ControlWidget(std::move(link), x, y, w, h) {
    end();
    resizable(nullptr);
  }
  int handle(int event) override {
    // Keys go on to the window, which moves the focus by its own rule.
    if ((event == FL_KEYBOARD || event == FL_SHORTCUT) && IsMovementKey(Fl::event_key())) return 0;
    const int r = Fl_Group::handle(event);
    if (!r) TrackTooltip(event);
    return r ? r : WithHint(event, 0);
  }
  void draw() override {
    if (Owner() && (damage() & ~FL_DAMAGE_CHILD)) {
      const ControlSpec& desc = Owner()->Desc();
      const Rgb8 base = ResolveColor(desc.color);
      const Fl_Color light = ToFl(BevelLight(base)), dark = ToFl(BevelDark(base));
      int X = x(), Y = y(), W = w(), H = h();
      fl_color(color());
      fl_rectf(X, Y, W, H);
      if (desc.frameStyle == FrameStyle::Bordered) {
        DrawSingleBorder(X, Y, W, H, FL_BLACK);
        X += 1, Y += 1, W -= 2, H -= 2;
        DrawSunkenEdge(X, Y, W, H);
        X += 2, Y += 2, W -= 4, H -= 4;
      }
      const int bw = std::max(desc.bevelWidth, 0);
      DrawBevel(X, Y, W, H, bw, desc.bevelOuter, light, dark);
      const int border = std::max(desc.borderWidth, 0);
      X += border, Y += border, W -= 2 * border, H -= 2 * border;
      DrawBevel(X, Y, W, H, bw, desc.bevelInner, light, dark);
      if (!Owner()->Caption().empty() && W > 0 && H > 0) {
        const FlFont& f = Owner()->Font();
        fl_font(f.face, f.size);
        fl_color(f.color);
        fl_push_clip(X, Y, W, H);
        std::string line = Owner()->Caption();
        std::replace(line.begin(), line.end(), '\n', ' ');
        DrawText(line, X, Y, W, H, FL_ALIGN_CENTER | FL_ALIGN_INSIDE);
        fl_pop_clip();
      }
    }
    draw_children();
  }
};

// The widget of the control's kind at (x, y, w, h) in window coordinates,
// in no group yet.
Fl_Widget* MakeControlWidget(const std::shared_ptr<WidgetLink<ControlHost>>& link, int x, int y, int w, int h) {
  const ControlHost& owner = *link->host;
  const ControlSpec& desc = owner.Desc();
  Fl_Widget* widget = nullptr;
  switch (desc.kind) {
    case ControlKind::Button: widget = new ButtonWidget(link, x, y, w, h); break;
    case ControlKind::Edit: {
      auto* edit = new EditWidget(link, x, y, w, h);
      const FlFont& f = owner.Font();
      edit->textfont(f.face);
      edit->textsize(f.size);
      edit->textcolor(f.color);
      edit->cursor_color(f.color);
      edit->selection_color(kAccent);
      edit->box(FL_FLAT_BOX);  // the edge is drawn by the widget
      if (desc.password) edit->input_type(FL_SECRET_INPUT);
      if (desc.readOnly) edit->readonly(1);
      widget = edit;
      break;
    }
    case ControlKind::Label: widget = new LabelWidget(link, x, y, w, h); break;
    case ControlKind::Lamp: widget = new OwnerDrawnWidget(link, x, y, w, h); break;
    case ControlKind::Image: widget = new ImageWidget(link, x, y, w, h); break;
    case ControlKind::Panel: widget = new PanelWidget(link, x, y, w, h); break;
  }
  if (!widget) widget = new LabelWidget(link, x, y, w, h);
  widget->color(ToFl(desc.color));
  widget->labelfont(owner.Font().face);
  widget->labelsize(owner.Font().size);
  widget->labelcolor(owner.Font().color);
  if (auto* edit = dynamic_cast<EditWidget*>(widget)) edit->value(core::Cp1251ToUtf8(desc.text).c_str());
  return widget;
}

}  // namespace

std::optional<NavKey> NavKeyOf(int key, int state) {
  const bool shift = state & FL_SHIFT;
  if (state & (FL_CTRL | FL_ALT | FL_META)) return std::nullopt;
  switch (key) {
    case FL_Tab: return shift ? NavKey::ShiftTab : NavKey::Tab;
    case XK_ISO_Left_Tab: return NavKey::ShiftTab;  // what Shift+Tab sends on X11
    case FL_Left: return NavKey::Left;
    case FL_Right: return NavKey::Right;
    case FL_Up: return NavKey::Up;
    case FL_Down: return NavKey::Down;
    case FL_Page_Up: return NavKey::PageUp;
    case FL_Page_Down: return NavKey::PageDown;
    default: return std::nullopt;
  }
}

bool IsMovementKey(int key) {
  return key == FL_Tab || key == XK_ISO_Left_Tab || key == FL_Left || key == FL_Right || key == FL_Up ||
         key == FL_Down || key == FL_Page_Up || key == FL_Page_Down;
}

void DiscardWidget(Fl_Widget* widget) {
  if (!widget) return;
  if (Fl_Group* parent = widget->parent()) {
    parent->redraw();
    // FLTK deletes a widget later when it is deleted from inside one of its
    // own callbacks; removing it from its group first keeps the group
    // consistent.
    parent->remove(widget);
  }
  widget->hide();
  Fl::delete_widget(widget);
}

void ControlWidgetHandle::Make(ControlHost& host, int x, int y, int w, int h) {
  const std::shared_ptr<WidgetLink<ControlHost>>& link = Open(host);
  NoCurrentGroup noGroup;
  link->widget = MakeControlWidget(link, x, y, w, h);
}

std::string ControlWidgetHandle::EditText() const {
  const auto* edit = dynamic_cast<const EditWidget*>(Get());
  return edit ? edit->value() : std::string();
}

bool ControlWidgetHandle::ReplaceEditText(const std::string& utf8) {
  auto* edit = dynamic_cast<EditWidget*>(Get());
  if (!edit) return false;
  const std::string old = edit->value();
  if (old == utf8) return false;
  const std::size_t position = KeepCaret(old, static_cast<std::size_t>(edit->position()), utf8);
  edit->value(utf8.c_str());
  edit->position(static_cast<int>(position));
  return true;
}

// ---- the window ----------------------------------------------------------------

WindowWidget::WindowWidget(std::shared_ptr<WidgetLink<WindowHost>> link, int x, int y, int w, int h)
    : Fl_Double_Window(x, y, w, h), link_(std::move(link)) {
  end();
  resizable(nullptr);
  callback(&WindowWidget::OnClose);
}

WindowWidget::~WindowWidget() { link_->widget = nullptr; }

void WindowWidget::OnClose(Fl_Widget* widget, void*) {
  auto* self = static_cast<WindowWidget*>(widget);
  // FLTK calls this for the close box and for Escape; Escape does not close.
  if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
  if (WindowHost* owner = self->Owner()) owner->CloseRequested();
}

void WindowWidgetHandle::Make(WindowHost& host, int x, int y, int w, int h) {
  const std::shared_ptr<WidgetLink<WindowHost>>& link = Open(host);
  NoCurrentGroup noGroup;
  link->widget = new WindowWidget(link, x, y, w, h);
}

void WindowWidget::flush() {
  Fl_Double_Window::flush();
  NoteWindowPainted();
  ApplyOptions();  // after the first paint: nothing drawn needs them
}

int WindowWidget::handle(int event) {
  if ((event == FL_KEYBOARD || event == FL_SHORTCUT) && IsMovementKey(Fl::event_key())) {
    if (auto key = NavKeyOf(Fl::event_key(), Fl::event_state()))
      if (event == FL_KEYBOARD && Owner() && Owner()->NavigationEnabled()) Owner()->Navigate(*key);
    return 1;  // never FLTK's own navigation
  }
  const int r = Fl_Double_Window::handle(event);
  if (Owner() && Owner()->Desc().dragAnywhere) {
    // The frame follows the pointer from where it was at the press.
    if (event == FL_PUSH && !r && Fl::event_button() == FL_LEFT_MOUSE) {
      dragging_ = true;
      const FrameExtents frame = FrameExtentsOf(this);
      dragX_ = Fl::event_x_root() - (x_root() - frame.left);
      dragY_ = Fl::event_y_root() - (y_root() - frame.top);
      return 1;
    }
    if (event == FL_DRAG && dragging_) {
      PlaceFrame(this, Fl::event_x_root() - dragX_, Fl::event_y_root() - dragY_);
      return 1;
    }
    if (event == FL_RELEASE && dragging_) {
      dragging_ = false;
      return 1;
    }
  }
  return r;
}

}  // namespace platform::fltk
