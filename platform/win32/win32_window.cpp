#include "platform/win32/win32_window.h"

#include <commctrl.h>

#include <algorithm>

#include "platform/win32/win32_control.h"
#include "platform/win32/win32_text.h"
#include "platform/win32/win32_ui.h"

namespace platform::win32 {

namespace {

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

// The show command for the first showing of a window.
int FirstShowCommand(WindowState state) {
  switch (state) {
    case WindowState::Minimized: return SW_SHOWMINIMIZED;
    case WindowState::Maximized: return SW_SHOWMAXIMIZED;
    case WindowState::Normal: break;
  }
  return SW_SHOWNORMAL;
}

bool CanTakeFocus(HWND hwnd) { return hwnd && IsWindowVisible(hwnd) && IsWindowEnabled(hwnd); }

}  // namespace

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

}  // namespace platform::win32
