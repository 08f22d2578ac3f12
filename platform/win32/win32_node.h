#pragma once
// What windows and controls of the Win32 backend share: the native window
// and the way its messages reach the object behind it, the colours and the
// font, and what a parent does for its children.

#include <windows.h>

#include <string>

#include "platform/platform.h"
#include "platform/win32/win32_canvas.h"

namespace platform::win32 {

class Win32Ui;
class Win32Window;

// The window classes of our own: top-level windows, and the controls that
// paint themselves with GDI (Win32Ui registers them).
inline constexpr wchar_t kWindowClass[] = L"ElementsWindow";
inline constexpr wchar_t kPanelClass[] = L"ElementsPanel";
inline constexpr wchar_t kLampClass[] = L"ElementsLamp";
inline constexpr wchar_t kImageClass[] = L"ElementsImage";

// The program's own module: its window classes and its resources.
inline HINSTANCE Module() { return GetModuleHandleW(nullptr); }

// The text of a native window, as wide text.
std::wstring WindowTextOf(HWND hwnd);

// What windows and controls share: the native window, the colours and the
// font, and the handling of the messages a parent gets from its children.
class Win32Node {
 public:
  Win32Node(Win32Ui& ui, ControlKind kind, Color color, const FontSpec& font);
  virtual ~Win32Node();
  Win32Node(const Win32Node&) = delete;
  Win32Node& operator=(const Win32Node&) = delete;

  virtual Control& AsControl() = 0;
  HWND Handle() const { return hwnd_; }
  ControlKind Kind() const { return kind_; }
  Win32Window* Top() const { return top_; }

  // The node behind a native window of ours, or null.
  static Win32Node* FromHandle(HWND hwnd);

 protected:
  friend class Win32Ui;
  friend class Win32Window;
  void Attach(HWND hwnd);  // marks the native window as ours
  void Detach();           // the native window is being destroyed
  // WM_COMMAND, WM_CTLCOLOR*, WM_ERASEBKGND: what a window and a panel do
  // for their children and their own background. True when handled.
  bool HandleParentMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);
  void PaintBackground(HDC dc, const RECT& area) const;
  HFONT Font() const { return font_; }
  HBRUSH Brush() const { return brush_; }
  COLORREF TextColor() const { return ResolveColor(fontSpec_.FontColor); }
  COLORREF BackColor() const { return ResolveColor(color_); }
  // Our own window classes go through here, system classes through a
  // replaced window procedure that lands in the same place.
  static LRESULT CALLBACK ClassProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  static LRESULT CALLBACK SubclassProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  virtual LRESULT OnMessage(UINT msg, WPARAM wp, LPARAM lp);
  LRESULT Default(UINT msg, WPARAM wp, LPARAM lp);
  // A system control: its messages come here before its own procedure.
  void Subclass();

  Win32Ui& ui_;
  HWND hwnd_ = nullptr;
  ControlKind kind_;
  Color color_;
  FontSpec fontSpec_;
  HBRUSH brush_ = nullptr;
  bool ownBrush_ = false;
  HFONT font_ = nullptr;
  WNDPROC original_ = nullptr;
  Win32Window* top_ = nullptr;
};

}  // namespace platform::win32
