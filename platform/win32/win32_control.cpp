#include "platform/win32/win32_control.h"

#include <algorithm>

#include "platform/win32/win32_text.h"
#include "platform/win32/win32_ui.h"
#include "platform/win32/win32_window.h"

namespace platform::win32 {

namespace {

// The extended style of a control's edge: the sunken client edge for
// Edge::Sunken, and for Edge::Default on an edit box, whose default it is;
// Edge::Flat has no edge on any kind.
DWORD EdgeExStyle(Edge edge, ControlKind kind) {
  switch (edge) {
    case Edge::Sunken: return WS_EX_CLIENTEDGE;
    case Edge::Default: return kind == ControlKind::Edit ? WS_EX_CLIENTEDGE : 0;
    case Edge::Flat: break;
  }
  return 0;
}

}  // namespace

Win32Control::Win32Control(Win32Ui& ui, Win32Node& parent, const ControlSpec& desc)
    : Win32Node(ui, desc.kind, desc.color, desc.font), spec_(desc) {
  Create(parent);
}

Win32Control::~Win32Control() {
  if (top_) top_->RemoveMember(this);
  if (bitmap_) {
    // The window goes first, so nothing paints with the bitmap any more.
    if (hwnd_) {
      HWND h = hwnd_;
      Detach();
      DestroyWindow(h);
    }
    DeleteObject(bitmap_);
  }
}

void Win32Control::Create(Win32Node& parent) {
  if (auto* window = dynamic_cast<Win32Window*>(&parent)) top_ = window;
  else top_ = parent.Top();

  DWORD style = WS_CHILD | WS_CLIPSIBLINGS;
  if (spec_.visible) style |= WS_VISIBLE;
  if (!spec_.enabled) style |= WS_DISABLED;
  DWORD exStyle = EdgeExStyle(spec_.edge, spec_.kind);
  const wchar_t* cls = nullptr;
  bool system = true;
  switch (spec_.kind) {
    case ControlKind::Button:
      cls = L"BUTTON";
      style |= WS_TABSTOP | BS_MULTILINE | (spec_.isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
      break;
    case ControlKind::Edit:
      cls = L"EDIT";
      style |= WS_TABSTOP | ES_AUTOHSCROLL;
      if (spec_.alignment == TextAlignment::Centre) style |= ES_CENTER;
      else if (spec_.alignment == TextAlignment::Right) style |= ES_RIGHT;
      if (spec_.password) style |= ES_PASSWORD;
      if (spec_.readOnly) style |= ES_READONLY;
      break;
    case ControlKind::Label:
      cls = L"STATIC";
      style |= SS_LEFT | SS_NOPREFIX | SS_NOTIFY;
      break;
    case ControlKind::Lamp:
      cls = kLampClass;
      system = false;
      break;
    case ControlKind::Image:
      cls = kImageClass;
      system = false;
      if (!spec_.bitmapResource.empty()) {
        bitmap_ = static_cast<HBITMAP>(
            LoadImageA(Module(), spec_.bitmapResource.c_str(), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
      }
      break;
    case ControlKind::Panel:
      cls = kPanelClass;
      system = false;
      style |= WS_CLIPCHILDREN;
      if (spec_.frameStyle == FrameStyle::Bordered) {
        style |= WS_BORDER;
        exStyle |= WS_EX_CLIENTEDGE;
      }
      break;
  }
  const std::wstring text = Widen(spec_.text);
  const Rect& r = spec_.rect;
  HMENU id = reinterpret_cast<HMENU>(static_cast<INT_PTR>(ui_.NextControlId()));
  HWND hwnd = CreateWindowExW(exStyle, cls, text.c_str(), style, r.left, r.top, r.width, r.height, parent.Handle(), id,
                              Module(), system ? nullptr : static_cast<Win32Node*>(this));
  if (!hwnd) return;
  if (system) {
    Attach(hwnd);
    Subclass();
  }
  SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  if (top_) {
    top_->AddMember(this);
    if (!spec_.hint.empty()) top_->AddTool(*this, spec_.hint);
  }
}

void Win32Control::SetText(const std::string& text) {
  if (!hwnd_) return;
  const std::wstring wide = Widen(text);
  if (kind_ == ControlKind::Edit) {
    if (WindowTextOf(hwnd_) == wide) return;
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(hwnd_, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    settingText_ = true;
    SetWindowTextW(hwnd_, wide.c_str());
    settingText_ = false;
    SendMessageW(hwnd_, EM_SETSEL, start, end);  // the edit box clamps to the new length
    return;
  }
  SetWindowTextW(hwnd_, wide.c_str());
  if (kind_ == ControlKind::Panel) InvalidateRect(hwnd_, nullptr, TRUE);
}

std::string Win32Control::GetText() const { return Narrow(WindowTextOf(hwnd_)); }

void Win32Control::SetVisible(bool visible) {
  if (hwnd_) ShowWindow(hwnd_, visible ? SW_SHOWNA : SW_HIDE);
}

bool Win32Control::IsVisible() const {
  return hwnd_ && (GetWindowLongPtrW(hwnd_, GWL_STYLE) & WS_VISIBLE) != 0;
}

bool Win32Control::IsEnabled() const { return hwnd_ && IsWindowEnabled(hwnd_); }

void Win32Control::Invalidate() {
  if (hwnd_) InvalidateRect(hwnd_, nullptr, FALSE);
}

void Win32Control::EditChanged() {
  if (settingText_) return;
  UserEdit(GetText());
}

bool Win32Control::Navigate(WPARAM key) {
  NavKey nav;
  if (!top_ || !top_->NavigationEnabled() || !ToNavKey(key, nav)) return false;
  Win32Control* next = top_->NextFocus(this, key);
  if (!next) return false;
  SetFocus(next->Handle());
  if (next->Kind() == ControlKind::Edit) SendMessageW(next->Handle(), EM_SETSEL, 0, -1);
  return true;
}

LRESULT Win32Control::OnMessage(UINT msg, WPARAM wp, LPARAM lp) {
  if (kind_ == ControlKind::Panel) {
    LRESULT result = 0;
    if (HandleParentMessage(msg, wp, lp, result)) return result;
  }
  switch (msg) {
    case WM_KEYDOWN:
      if (kind_ == ControlKind::Button || kind_ == ControlKind::Edit) {
        if (Navigate(wp)) return 0;
        if (wp == VK_RETURN && top_) {
          if (Win32Control* button = top_->DefaultButton()) {
            button->Click();
            return 0;
          }
        }
      }
      break;
    case WM_CHAR:
      // The keys the focus navigation or the default button took would
      // otherwise beep in an edit box.
      if (kind_ == ControlKind::Edit && top_ &&
          ((wp == L'\t' && top_->NavigationEnabled()) || (wp == L'\r' && top_->DefaultButton())))
        return 0;
      break;
    case WM_ERASEBKGND:
      if (kind_ == ControlKind::Lamp || kind_ == ControlKind::Image || kind_ == ControlKind::Panel) return 1;
      break;
    case WM_PAINT:
      if (kind_ == ControlKind::Lamp || kind_ == ControlKind::Image || kind_ == ControlKind::Panel) {
        Paint();
        return 0;
      }
      break;
    case WM_SIZE:
      if (kind_ == ControlKind::Panel) InvalidateRect(hwnd_, nullptr, FALSE);
      break;
    default: break;
  }
  return Default(msg, wp, lp);
}

void Win32Control::Paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd_, &ps);
  RECT rc;
  GetClientRect(hwnd_, &rc);
  if (rc.right > 0 && rc.bottom > 0) {
    // Drawn off screen and copied in one go, so a repaint does not flicker.
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP surface = CreateCompatibleBitmap(dc, rc.right, rc.bottom);
    HGDIOBJ oldSurface = SelectObject(mem, surface);
    switch (kind_) {
      case ControlKind::Lamp: PaintLamp(mem, rc); break;
      case ControlKind::Image: PaintImage(mem, rc); break;
      case ControlKind::Panel: PaintPanel(mem, rc); break;
      default: break;
    }
    BitBlt(dc, 0, 0, rc.right, rc.bottom, mem, 0, 0, SRCCOPY);
    SelectObject(mem, oldSurface);
    DeleteObject(surface);
    DeleteDC(mem);
  }
  EndPaint(hwnd_, &ps);
}

void Win32Control::PaintLamp(HDC dc, const RECT& client) {
  PaintBackground(dc, client);
  if (onPaint) {
    GdiCanvas canvas(dc);
    onPaint(canvas, Rect{0, 0, client.right, client.bottom});
  }
}

void Win32Control::PaintImage(HDC dc, const RECT& client) {
  BITMAP info{};
  if (!bitmap_ || !GetObjectW(bitmap_, sizeof(info), &info)) {
    PaintBackground(dc, client);  // no picture: the control's colour
    return;
  }
  HDC source = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(source, bitmap_);
  if (spec_.stretch) {
    SetStretchBltMode(dc, spec_.smoothStretch ? HALFTONE : COLORONCOLOR);
    SetBrushOrgEx(dc, 0, 0, nullptr);  // HALFTONE needs the brush origin reset
    StretchBlt(dc, 0, 0, client.right, client.bottom, source, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
  } else {
    PaintBackground(dc, client);
    BitBlt(dc, 0, 0, info.bmWidth, info.bmHeight, source, 0, 0, SRCCOPY);
  }
  SelectObject(source, old);
  DeleteDC(source);
}

void Win32Control::PaintPanel(HDC dc, const RECT& client) {
  PaintBackground(dc, client);
  const COLORREF face = BackColor();
  RECT r = client;
  const int width = std::max(spec_.bevelWidth, 0);
  DrawBevel(dc, r, spec_.bevelOuter, face, width);
  InflateRect(&r, -std::max(spec_.borderWidth, 0), -std::max(spec_.borderWidth, 0));
  DrawBevel(dc, r, spec_.bevelInner, face, width);
  const std::wstring caption = WindowTextOf(hwnd_);
  if (!caption.empty()) {
    HGDIOBJ oldFont = SelectObject(dc, font_);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, TextColor());
    RECT text = client;
    DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &text,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, oldFont);
  }
}

}  // namespace platform::win32
