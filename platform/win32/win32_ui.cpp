#include "platform/win32/win32_ui.h"

#include <commctrl.h>

#include <algorithm>

#include "platform/common/focus_navigation.h"
#include "platform/win32/win32_text.h"

namespace platform::win32 {

namespace {

const wchar_t kWindowClass[] = L"ElementsWindow";
const wchar_t kPanelClass[] = L"ElementsPanel";
const wchar_t kLampClass[] = L"ElementsLamp";
const wchar_t kImageClass[] = L"ElementsImage";
const wchar_t kNodeProperty[] = L"ElementsNode";

HINSTANCE Module() { return GetModuleHandleW(nullptr); }

// Per channel (a AND 0xFE) / 2 + (b AND 0xFE) / 2; the mask keeps each
// channel's low bit from sliding into its neighbour.
COLORREF Average(COLORREF a, COLORREF b) { return ((a & 0xFEFEFEu) >> 1) + ((b & 0xFEFEFEu) >> 1); }

void FillSolid(HDC dc, const RECT& r, COLORREF c) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  const COLORREF old = SetBkColor(dc, c);
  ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
  SetBkColor(dc, old);
}

// One bevel: top and left edges in one colour, bottom and right in the
// other, width pixels deep; r shrinks by the bevel.
void Frame3D(HDC dc, RECT& r, COLORREF topLeft, COLORREF bottomRight, int width) {
  for (int i = 0; i < width && r.right > r.left && r.bottom > r.top; ++i) {
    FillSolid(dc, RECT{r.left, r.top, r.right - 1, r.top + 1}, topLeft);
    FillSolid(dc, RECT{r.left, r.top, r.left + 1, r.bottom - 1}, topLeft);
    FillSolid(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
    FillSolid(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, bottomRight);
    InflateRect(&r, -1, -1);
  }
}

struct WindowStyles {
  DWORD style;
  DWORD exStyle;
};

// The frame bits of each BorderStyle; a value outside the list keeps the
// frame of an ordinary overlapped window, which is what Sizeable gives too.
WindowStyles StylesOf(BorderStyle borderStyle) {
  const DWORD caption = WS_CAPTION | WS_SYSMENU;
  switch (borderStyle) {
    case BorderStyle::Borderless: return {WS_POPUP, 0};
    case BorderStyle::Single: return {caption | WS_MINIMIZEBOX, 0};
    case BorderStyle::Fixed: return {caption, 0};
    case BorderStyle::ToolWindow: return {caption, WS_EX_TOOLWINDOW};
    case BorderStyle::SizeableToolWindow: return {caption | WS_THICKFRAME, WS_EX_TOOLWINDOW};
    case BorderStyle::Dialog: return {caption, WS_EX_DLGMODALFRAME};
    case BorderStyle::SizeableToolPopup: return {WS_POPUP | WS_THICKFRAME, WS_EX_TOOLWINDOW};
    case BorderStyle::ClientEdgeDialog: return {caption, WS_EX_CLIENTEDGE | WS_EX_DLGMODALFRAME};
    case BorderStyle::SizeableClientEdge:
      return {caption | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, WS_EX_CLIENTEDGE};
    case BorderStyle::Sizeable: break;
  }
  // Sizeable: caption, system menu, sizeable frame, minimize and maximize
  // boxes, which is 0x00CF0000 (WS_OVERLAPPEDWINDOW). The system menu bit
  // (0x00080000) is what gives the title bar its close box, Alt+F4 and the
  // window menu; without it the same bits would read 0x00C70000.
  return {caption | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, 0};
}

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

// The show command for the first showing of a window.
int FirstShowCommand(WindowState state) {
  switch (state) {
    case WindowState::Minimized: return SW_SHOWMINIMIZED;
    case WindowState::Maximized: return SW_SHOWMAXIMIZED;
    case WindowState::Normal: break;
  }
  return SW_SHOWNORMAL;
}

// One bevel of a panel (see Frame3D); Bevel::Off draws and takes nothing.
void DrawBevel(HDC dc, RECT& r, Bevel bevel, COLORREF light, COLORREF dark, int width) {
  if (bevel == Bevel::Off) return;
  const bool raised = bevel == Bevel::Raised;
  Frame3D(dc, r, raised ? light : dark, raised ? dark : light, width);
}

bool ToNavKey(WPARAM key, NavKey& out) {
  switch (key) {
    case VK_TAB: out = GetKeyState(VK_SHIFT) < 0 ? NavKey::ShiftTab : NavKey::Tab; return true;
    case VK_LEFT: out = NavKey::Left; return true;
    case VK_RIGHT: out = NavKey::Right; return true;
    case VK_UP: out = NavKey::Up; return true;
    case VK_DOWN: out = NavKey::Down; return true;
    case VK_PRIOR: out = NavKey::PageUp; return true;
    case VK_NEXT: out = NavKey::PageDown; return true;
    default: return false;
  }
}

bool CanTakeFocus(HWND hwnd) { return hwnd && IsWindowVisible(hwnd) && IsWindowEnabled(hwnd); }

}  // namespace

COLORREF ResolveColor(Color c) {
  if (IsSystemColor(c)) return GetSysColor(static_cast<int>(c & 0x00FFFFFFu));
  return static_cast<COLORREF>(c & 0x00FFFFFFu);
}

std::wstring WindowTextOf(HWND hwnd) {
  if (!hwnd) return {};
  const int n = GetWindowTextLengthW(hwnd);
  if (n <= 0) return {};
  std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
  const int got = GetWindowTextW(hwnd, text.data(), n + 1);
  text.resize(static_cast<std::size_t>(std::max(got, 0)));
  return text;
}

// ---- GdiCanvas ----------------------------------------------------------------

void GdiCanvas::FillRect(const Rect& r, Color fill) {
  HBRUSH brush = CreateSolidBrush(ResolveColor(fill));
  RECT rc{r.left, r.top, r.left + r.width, r.top + r.height};
  ::FillRect(dc_, &rc, brush);
  DeleteObject(brush);
}

void GdiCanvas::FillEllipse(const Rect& r, Color fill) {
  HBRUSH brush = CreateSolidBrush(ResolveColor(fill));
  HGDIOBJ oldBrush = SelectObject(dc_, brush);
  HGDIOBJ oldPen = SelectObject(dc_, GetStockObject(NULL_PEN));
  // Without a pen GDI leaves out the right and bottom pixel rows.
  ::Ellipse(dc_, r.left, r.top, r.left + r.width + 1, r.top + r.height + 1);
  SelectObject(dc_, oldPen);
  SelectObject(dc_, oldBrush);
  DeleteObject(brush);
}

void GdiCanvas::Arc(const Rect& r, int x1, int y1, int x2, int y2, Color pen, int penWidth) {
  HPEN p = CreatePen(PS_SOLID, penWidth, ResolveColor(pen));
  HGDIOBJ old = SelectObject(dc_, p);
  ::Arc(dc_, r.left, r.top, r.left + r.width, r.top + r.height, x1, y1, x2, y2);
  SelectObject(dc_, old);
  DeleteObject(p);
}

void GdiCanvas::Line(int x1, int y1, int x2, int y2, Color pen, int penWidth) {
  HPEN p = CreatePen(PS_SOLID, penWidth, ResolveColor(pen));
  HGDIOBJ old = SelectObject(dc_, p);
  MoveToEx(dc_, x1, y1, nullptr);
  LineTo(dc_, x2, y2);
  SelectObject(dc_, old);
  DeleteObject(p);
}

// ---- Win32Node -------------------------------------------------------------------

Win32Node::Win32Node(Win32Ui& ui, ControlKind kind, Color color, const FontSpec& font)
    : ui_(ui), kind_(kind), color_(color), fontSpec_(font) {
  if (IsSystemColor(color)) {
    brush_ = GetSysColorBrush(static_cast<int>(color & 0x00FFFFFFu));
  } else {
    brush_ = CreateSolidBrush(ResolveColor(color));
    ownBrush_ = true;
  }
  font_ = Win32Ui::MakeFont(font);
}

Win32Node::~Win32Node() {
  if (hwnd_) {
    HWND h = hwnd_;
    Detach();
    DestroyWindow(h);
  }
  if (font_) DeleteObject(font_);
  if (ownBrush_ && brush_) DeleteObject(brush_);
}

Win32Node* Win32Node::FromHandle(HWND hwnd) {
  if (!hwnd) return nullptr;
  return static_cast<Win32Node*>(GetPropW(hwnd, kNodeProperty));
}

void Win32Node::Attach(HWND hwnd) {
  hwnd_ = hwnd;
  SetPropW(hwnd, kNodeProperty, static_cast<HANDLE>(this));
}

void Win32Node::Detach() {
  if (!hwnd_) return;
  RemovePropW(hwnd_, kNodeProperty);
  if (original_) SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original_));
  hwnd_ = nullptr;
}

void Win32Node::Subclass() {
  original_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Win32Node::SubclassProc)));
}

LRESULT CALLBACK Win32Node::ClassProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lp);
    if (auto* node = static_cast<Win32Node*>(create->lpCreateParams)) node->Attach(hwnd);
  }
  Win32Node* node = FromHandle(hwnd);
  if (!node) return DefWindowProcW(hwnd, msg, wp, lp);
  if (msg == WM_NCDESTROY) {
    const LRESULT r = node->Default(msg, wp, lp);
    node->Detach();
    return r;
  }
  return node->OnMessage(msg, wp, lp);
}

LRESULT CALLBACK Win32Node::SubclassProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Win32Node* node = FromHandle(hwnd);
  if (!node) return DefWindowProcW(hwnd, msg, wp, lp);
  if (msg == WM_NCDESTROY) {
    WNDPROC original = node->original_;
    node->Detach();
    return CallWindowProcW(original, hwnd, msg, wp, lp);
  }
  return node->OnMessage(msg, wp, lp);
}

LRESULT Win32Node::OnMessage(UINT msg, WPARAM wp, LPARAM lp) { return Default(msg, wp, lp); }

LRESULT Win32Node::Default(UINT msg, WPARAM wp, LPARAM lp) {
  if (original_) return CallWindowProcW(original_, hwnd_, msg, wp, lp);
  return DefWindowProcW(hwnd_, msg, wp, lp);
}

void Win32Node::PaintBackground(HDC dc, const RECT& area) const { FillRect(dc, &area, brush_); }

bool Win32Node::HandleParentMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  switch (msg) {
    case WM_COMMAND: {
      auto* child = dynamic_cast<Win32Control*>(FromHandle(reinterpret_cast<HWND>(lp)));
      if (!child || lp == 0) return false;
      const UINT code = HIWORD(wp);
      if (child->Kind() == ControlKind::Button && code == BN_CLICKED) child->Click();
      else if (child->Kind() == ControlKind::Label && code == STN_CLICKED) child->Click();
      else if (child->Kind() == ControlKind::Edit && code == EN_CHANGE) child->EditChanged();
      result = 0;
      return true;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN: {
      Win32Node* child = FromHandle(reinterpret_cast<HWND>(lp));
      if (!child) return false;
      HDC dc = reinterpret_cast<HDC>(wp);
      SetTextColor(dc, child->TextColor());
      SetBkColor(dc, child->BackColor());
      SetBkMode(dc, OPAQUE);
      result = reinterpret_cast<LRESULT>(child->Brush());
      return true;
    }
    case WM_ERASEBKGND: {
      RECT rc;
      GetClientRect(hwnd_, &rc);
      PaintBackground(reinterpret_cast<HDC>(wp), rc);
      result = 1;
      return true;
    }
    default: return false;
  }
}

// ---- Win32Control ------------------------------------------------------------------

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
  const COLORREF light = Average(RGB(255, 255, 255), face);
  const COLORREF dark = Average(RGB(0, 0, 0), face);
  RECT r = client;
  const int width = std::max(spec_.bevelWidth, 0);
  DrawBevel(dc, r, spec_.bevelOuter, light, dark, width);
  InflateRect(&r, -std::max(spec_.borderWidth, 0), -std::max(spec_.borderWidth, 0));
  DrawBevel(dc, r, spec_.bevelInner, light, dark, width);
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

// ---- Win32Window ---------------------------------------------------------------------

// A window is a container like a panel as far as its children are concerned.
Win32Window::Win32Window(Win32Ui& ui, const WindowSpec& desc)
    : Win32Node(ui, ControlKind::Panel, desc.color, desc.font), spec_(desc) {
  WindowStyles styles = StylesOf(desc.borderStyle);
  DWORD style = styles.style | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  DWORD exStyle = styles.exStyle;
  if (desc.alphaBlend < 255) exStyle |= WS_EX_LAYERED;
  RECT outer{desc.rect.left, desc.rect.top, desc.rect.left + desc.rect.width, desc.rect.top + desc.rect.height};
  if (desc.clientSizing) AdjustWindowRectEx(&outer, style, FALSE, exStyle);
  // A secondary window belongs to its owner; any other top-level window to
  // the application window, which the first of them brings into being.
  HWND owner = nullptr;
  if (auto* ownerWindow = dynamic_cast<Win32Window*>(desc.owner)) {
    owner = ownerWindow->Handle();
  } else {
    owner = ui_.Application().Create(desc);
  }
  const std::wstring caption = Widen(desc.caption);
  CreateWindowExW(exStyle, kWindowClass, caption.c_str(), style, outer.left, outer.top, outer.right - outer.left,
                  outer.bottom - outer.top, owner, nullptr, Module(), static_cast<Win32Node*>(this));
  if (!hwnd_) return;
  if (!desc.owner && !ui_.Application().MainWindow()) ui_.Application().SetMainWindow(this);
  if (desc.alphaBlend < 255) {
    SetLayeredWindowAttributes(hwnd_, 0, static_cast<BYTE>(std::clamp(desc.alphaBlend, 0, 255)), LWA_ALPHA);
  }
  SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  LoadIcons();
}

Win32Window::~Win32Window() {
  if (ui_.Application().MainWindow() == this) ui_.Application().SetMainWindow(nullptr);
  for (Win32Control* member : members_) member->ForgetWindow();
  members_.clear();
  Destroy();
  if (bigIcon_) DestroyIcon(bigIcon_);
  if (smallIcon_) DestroyIcon(smallIcon_);
}

void Win32Window::LoadIcons() {
  if (!spec_.iconResource.empty()) {
    const char* name = spec_.iconResource.c_str();
    bigIcon_ = static_cast<HICON>(LoadImageA(Module(), name, IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                             GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
    smallIcon_ = static_cast<HICON>(LoadImageA(Module(), name, IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  }
  // No icon of its own: a secondary window shows its owner's. Copies, so the
  // two windows can go in any order.
  if (auto* owner = dynamic_cast<Win32Window*>(spec_.owner)) {
    if (!bigIcon_ && owner->BigIcon()) bigIcon_ = CopyIcon(owner->BigIcon());
    if (!smallIcon_ && owner->SmallIcon()) smallIcon_ = CopyIcon(owner->SmallIcon());
  }
  if (bigIcon_) SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon_));
  if (smallIcon_) SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));
  if (ui_.Application().MainWindow() == this) ui_.Application().Follow(*this);
}

void Win32Window::SetText(const std::string& text) {
  if (hwnd_) SetWindowTextW(hwnd_, Widen(text).c_str());
  if (ui_.Application().MainWindow() == this) ui_.Application().Follow(*this);
}

std::string Win32Window::GetText() const { return Narrow(WindowTextOf(hwnd_)); }

void Win32Window::SetVisible(bool visible) { visible ? Show() : Hide(); }

bool Win32Window::IsVisible() const { return hwnd_ && IsWindowVisible(hwnd_); }

bool Win32Window::IsEnabled() const { return hwnd_ && IsWindowEnabled(hwnd_); }

void Win32Window::Invalidate() {
  if (hwnd_) InvalidateRect(hwnd_, nullptr, TRUE);
}

void Win32Window::Show() {
  if (!hwnd_) return;
  if (ui_.Application().MainWindow() == this) ui_.Application().Show();
  int command = SW_SHOW;
  if (!shownOnce_) {
    shownOnce_ = true;
    command = FirstShowCommand(spec_.windowState);
  } else if (IsIconic(hwnd_)) {
    command = SW_RESTORE;
  }
  ShowWindow(hwnd_, command);
  SetForegroundWindow(hwnd_);
}

void Win32Window::Hide() {
  if (hwnd_) ShowWindow(hwnd_, SW_HIDE);
}

void Win32Window::Activate() {
  if (!hwnd_) return;
  if (!SetForegroundWindow(hwnd_)) SetActiveWindow(hwnd_);
}

void Win32Window::Destroy() {
  if (!hwnd_) return;
  HWND h = hwnd_;
  DestroyWindow(h);  // WM_NCDESTROY detaches
  if (hwnd_) Detach();
  tooltip_ = nullptr;  // an owned window goes with its owner
}

void Win32Window::AddMember(Win32Control* control) { members_.push_back(control); }

void Win32Window::RemoveMember(Win32Control* control) {
  members_.erase(std::remove(members_.begin(), members_.end(), control), members_.end());
  if (tooltip_ && control->Handle()) {
    TTTOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.hwnd = GetParent(control->Handle());
    tool.uId = reinterpret_cast<UINT_PTR>(control->Handle());
    SendMessageW(tooltip_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
}

void Win32Window::AddTool(Win32Control& control, const std::string& hint) {
  if (!hwnd_ || !control.Handle()) return;
  if (!tooltip_) {
    // Plain rectangular tips, also for an inactive window, on one line (no
    // maximum width is set, so the text is never wrapped).
    tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr, Module(),
                               nullptr);
    if (!tooltip_) return;
    SendMessageW(tooltip_, WM_SETFONT, reinterpret_cast<WPARAM>(ui_.TooltipFont()), FALSE);
    SendMessageW(tooltip_, TTM_SETDELAYTIME, TTDT_INITIAL, MAKELPARAM(500, 0));
    SendMessageW(tooltip_, TTM_SETDELAYTIME, TTDT_AUTOPOP, MAKELPARAM(5000, 0));
  }
  std::wstring text = Widen(hint);
  TTTOOLINFOW tool{};
  tool.cbSize = TTTOOLINFOW_V2_SIZE;  // understood by comctl32 5 and 6 alike
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = GetParent(control.Handle());
  tool.uId = reinterpret_cast<UINT_PTR>(control.Handle());
  tool.hinst = nullptr;
  tool.lpszText = text.data();
  SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

Win32Control* Win32Window::DefaultButton() const {
  for (Win32Control* c : members_) {
    if (c->Kind() == ControlKind::Button && c->Desc().isDefault && c->IsEnabled()) return c;
  }
  return nullptr;
}

Win32Control* Win32Window::NextFocus(Win32Control* from, WPARAM key) {
  NavKey nav;
  if (!ToNavKey(key, nav)) return nullptr;
  std::vector<Win32Control*> order;
  std::vector<ControlKind> kinds;
  for (Win32Control* c : members_) {
    if (IsFocusable(c->Kind()) && CanTakeFocus(c->Handle())) {
      order.push_back(c);
      kinds.push_back(c->Kind());
    }
  }
  const auto it = std::find(order.begin(), order.end(), from);
  const int current = it == order.end() ? -1 : static_cast<int>(it - order.begin());
  const int next = platform::NextFocus(kinds, current, nav);
  return next < 0 ? nullptr : order[static_cast<std::size_t>(next)];
}

Win32Control* Win32Window::FirstFocusable() {
  for (Win32Control* c : members_) {
    if (IsFocusable(c->Kind()) && CanTakeFocus(c->Handle())) return c;
  }
  return nullptr;
}

LRESULT Win32Window::OnMessage(UINT msg, WPARAM wp, LPARAM lp) {
  LRESULT result = 0;
  if (HandleParentMessage(msg, wp, lp, result)) return result;
  switch (msg) {
    case WM_CLOSE:
      // The element decides: hide, destroy or refuse.
      if (onCloseRequest) onCloseRequest();
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wp) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus && IsChild(hwnd_, focus)) lastFocus_ = focus;
        if (onDeactivate) onDeactivate();
      } else {
        if (!HIWORD(wp)) {  // not minimized: the focus goes back where it was
          HWND target = lastFocus_ && IsChild(hwnd_, lastFocus_) && CanTakeFocus(lastFocus_) ? lastFocus_ : nullptr;
          if (!target) {
            Win32Control* first = FirstFocusable();
            target = first ? first->Handle() : hwnd_;
          }
          SetFocus(target);
        }
        if (onActivate) onActivate();
      }
      return 0;
    case WM_KEYDOWN:
      // Focus on the window itself (no control has it): Tab enters the controls.
      if (navigation_ && wp == VK_TAB) {
        if (Win32Control* next = NextFocus(nullptr, wp)) SetFocus(next->Handle());
        return 0;
      }
      break;
    case WM_SYSCOMMAND:
      // Minimising the main window minimises the application: its taskbar
      // button, and with it every window it owns.
      if ((wp & 0xFFF0) == SC_MINIMIZE && ui_.Application().MainWindow() == this && ui_.Application().Handle()) {
        ui_.Application().Minimize();
        return 0;
      }
      break;
    case WM_NCHITTEST:
      if (spec_.dragAnywhere) {
        const LRESULT hit = Default(msg, wp, lp);
        return hit == HTCLIENT ? HTCAPTION : hit;
      }
      break;
    default: break;
  }
  return Default(msg, wp, lp);
}

// ---- Win32Ui --------------------------------------------------------------------------

Win32Ui::Win32Ui() = default;

Win32Ui::~Win32Ui() {
  // Windows it still owns go with it (their elements see them go).
  application_.Destroy();
  if (tooltipFont_) DeleteObject(tooltipFont_);
}

void Win32Ui::Initialise() {
  InitCommonControls();
  using InitEx = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
  if (HMODULE comctl = LoadLibraryA("comctl32.dll")) {
    auto initEx = reinterpret_cast<InitEx>(reinterpret_cast<void*>(GetProcAddress(comctl, "InitCommonControlsEx")));
    if (initEx) {
      INITCOMMONCONTROLSEX classes{};
      classes.dwSize = sizeof(classes);
      classes.dwICC = 0xFF;
      initEx(&classes);
    }
  }
  RegisterClasses();
  TooltipFont();
}

void Win32Ui::RegisterClasses() {
  if (classesRegistered_) return;
  classesRegistered_ = true;
  struct ClassInfo {
    const wchar_t* name;
    UINT style;
  };
  const ClassInfo classes[] = {
      {kWindowClass, CS_DBLCLKS},
      {kPanelClass, CS_HREDRAW | CS_VREDRAW},
      {kLampClass, CS_HREDRAW | CS_VREDRAW},
      {kImageClass, CS_HREDRAW | CS_VREDRAW},
  };
  for (const ClassInfo& c : classes) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = c.style;
    wc.lpfnWndProc = &Win32Node::ClassProc;
    wc.hInstance = Module();
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.lpszClassName = c.name;
    RegisterClassExW(&wc);
  }
  ApplicationWindow::RegisterWindowClass();
}

HFONT Win32Ui::TooltipFont() {
  if (!tooltipFont_) {
    FontSpec tahoma;
    tahoma.FontName = "Tahoma";
    tahoma.FontSize = 8;
    tooltipFont_ = MakeFont(tahoma);
  }
  return tooltipFont_;
}

HFONT Win32Ui::MakeFont(const FontSpec& font) {
  HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen) ReleaseDC(nullptr, screen);
  std::wstring face = Widen(font.FontName);
  if (face.size() >= LF_FACESIZE) face.resize(LF_FACESIZE - 1);
  return CreateFontW(FontPixelHeight(font.FontSize, dpi), 0, 0, 0, (font.FontStyle & kBold) ? FW_BOLD : FW_NORMAL,
                     (font.FontStyle & kItalic) ? TRUE : FALSE, (font.FontStyle & kUnderline) ? TRUE : FALSE,
                     (font.FontStyle & kStrikeOut) ? TRUE : FALSE, static_cast<DWORD>(font.FontCharset & 0xFF),
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                     face.c_str());
}

std::unique_ptr<Window> Win32Ui::NewWindow(const WindowSpec& desc) {
  RegisterClasses();
  return std::make_unique<Win32Window>(*this, desc);
}

std::unique_ptr<Control> Win32Ui::NewControl(Control& parent, const ControlSpec& desc) {
  RegisterClasses();
  auto* node = dynamic_cast<Win32Node*>(&parent);
  if (!node) return nullptr;
  return std::make_unique<Win32Control>(*this, *node, desc);
}

void Win32Ui::ShowMessage(const std::string& text, const std::string& title) {
  MessageBoxW(nullptr, Widen(text).c_str(), Widen(title).c_str(), MB_OK);
}

Window* Win32Ui::ActiveWindow() { return dynamic_cast<Win32Window*>(Win32Node::FromHandle(GetActiveWindow())); }

HWND NativeHandle(Control& control) {
  auto* node = dynamic_cast<Win32Node*>(&control);
  return node ? node->Handle() : nullptr;
}

}  // namespace platform::win32
