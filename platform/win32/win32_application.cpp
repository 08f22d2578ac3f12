// The application window: the owner of the top-level windows and the
// program's taskbar button, with its own window procedure.
#include "platform/win32/win32_application.h"

#include "platform/win32/win32_text.h"
#include "platform/win32/win32_ui.h"

namespace platform::win32 {

namespace {
const wchar_t kApplicationClass[] = L"ElementsApplication";
}

void ApplicationWindow::RegisterWindowClass() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  WNDCLASSEXW app{};
  app.cbSize = sizeof(app);
  app.lpfnWndProc = &ApplicationWindow::Proc;
  app.hInstance = GetModuleHandleW(nullptr);
  app.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  app.lpszClassName = kApplicationClass;
  RegisterClassExW(&app);
}

// The window gets zero width and height at the middle of the primary screen, e.g. at 960, 540 on a
// 1920 by 1080 one. The object travels as the creation parameter for Proc to pick up; hwnd_ is
// still null while the messages sent during creation are handled.
HWND ApplicationWindow::Create(const WindowSpec& first) {
  if (hwnd_) return hwnd_;
  RegisterWindowClass();
  RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  // No taskbar button: a tool window with the modal dialog frame (0x81).
  const DWORD exStyle = first.noTaskbarButton ? WS_EX_TOOLWINDOW | WS_EX_DLGMODALFRAME : 0;
  hwnd_ = CreateWindowExW(exStyle, kApplicationClass, Widen(first.caption).c_str(),
                          WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX, screen.right / 2,
                          screen.bottom / 2, 0, 0, nullptr, nullptr, GetModuleHandleW(nullptr), this);
  return hwnd_;
}

void ApplicationWindow::Destroy() {
  if (hwnd_) DestroyWindow(hwnd_);  // WM_NCDESTROY forgets the handle
}

// An icon the main window lacks is skipped, so one set earlier stays.
void ApplicationWindow::Follow(Win32Window& main) {
  if (!hwnd_) return;
  SetWindowTextW(hwnd_, WindowTextOf(main.Handle()).c_str());
  if (main.BigIcon()) SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(main.BigIcon()));
  if (main.SmallIcon()) SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(main.SmallIcon()));
}

// A minimised window still counts as visible, so the test for it belongs in the second branch; a
// window already open on the screen is left as it is.
void ApplicationWindow::Show() {
  if (!hwnd_) return;
  if (!IsWindowVisible(hwnd_)) {
    ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
  } else if (IsIconic(hwnd_)) {
    ShowWindow(hwnd_, SW_RESTORE);
  }
}

void ApplicationWindow::Minimize() {
  if (hwnd_) ShowWindow(hwnd_, SW_MINIMIZE);
}

LRESULT CALLBACK ApplicationWindow::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Messages sent before WM_NCCREATE find no pointer stored, hence the null tests on self below.
  if (msg == WM_NCCREATE) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams));
  }
  auto* self = reinterpret_cast<ApplicationWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  HWND main = self && self->main_ ? self->main_->Handle() : nullptr;
  switch (msg) {
    // Returning 0 keeps the default handling from destroying this window and the windows it owns
    // with it.
    case WM_CLOSE:  // Close on the taskbar button's menu: the main window decides
      if (main) PostMessageW(main, WM_CLOSE, 0, 0);
      return 0;
    // The switch is posted so that it runs after the current activation is done. The active window
    // may have changed by then, so WM_APP checks again. A nonzero high word means minimised, and
    // the activation then stays here.
    case WM_ACTIVATE:
      // Activated through its taskbar button: the main window takes over.
      if (LOWORD(wp) != WA_INACTIVE && !HIWORD(wp) && main && IsWindowVisible(main) && IsWindowEnabled(main))
        PostMessageW(hwnd, WM_APP, 0, 0);
      return 0;
    case WM_APP:
      if (main && IsWindowVisible(main) && GetActiveWindow() == hwnd) SetActiveWindow(main);
      return 0;
    // Arrives inside DestroyWindow, so hwnd_ is already null when that returns and Create can make
    // a new window.
    case WM_NCDESTROY:
      if (self && self->hwnd_ == hwnd) self->hwnd_ = nullptr;
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace platform::win32
