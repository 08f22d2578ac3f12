#pragma once
// Windows and controls on raw Win32. Push buttons, edit boxes and labels are
// the system's BUTTON, EDIT and STATIC classes; the lamp, the picture and the
// panel are window classes of our own that paint themselves with GDI.
// Every text is code page 1251 at the interface and wide inside.

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/win32_application.h"

namespace platform::win32 {

class Win32Ui;
class Win32Window;

// The colour a Color stands for: a system colour looked up now.
COLORREF ResolveColor(Color c);
// The text of a native window, as wide text.
std::wstring WindowTextOf(HWND hwnd);

// A surface of GDI calls on a device context, in client coordinates.
class GdiCanvas final : public Canvas {
 public:
  explicit GdiCanvas(HDC dc) : dc_(dc) {}
  void FillRect(const Rect& r, Color fill) override;
  void FillEllipse(const Rect& r, Color fill) override;
  void Arc(const Rect& r, int x1, int y1, int x2, int y2, Color pen, int penWidth) override;
  void Line(int x1, int y1, int x2, int y2, Color pen, int penWidth) override;

 private:
  HDC dc_;
};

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

class Win32Control final : public Control, public Win32Node {
 public:
  Win32Control(Win32Ui& ui, Win32Node& parent, const ControlSpec& desc);
  ~Win32Control() override;

  Control& AsControl() override { return *this; }
  void SetText(const std::string& text) override;
  std::string GetText() const override;
  void SetVisible(bool visible) override;
  bool IsVisible() const override;
  bool IsEnabled() const override;
  void Invalidate() override;

  const ControlSpec& Desc() const { return spec_; }
  void ForgetWindow() { top_ = nullptr; }

 protected:
  LRESULT OnMessage(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  friend class Win32Node;
  void Create(Win32Node& parent);
  void EditChanged();
  void Paint();
  void PaintLamp(HDC dc, const RECT& client);
  void PaintImage(HDC dc, const RECT& client);
  void PaintPanel(HDC dc, const RECT& client);
  bool Navigate(WPARAM key);

  ControlSpec spec_;
  bool settingText_ = false;  // EN_CHANGE of our own SetText is not the user's
  HBITMAP bitmap_ = nullptr;
};

class Win32Window final : public Window, public Win32Node {
 public:
  Win32Window(Win32Ui& ui, const WindowSpec& desc);
  ~Win32Window() override;

  Control& AsControl() override { return *this; }
  void SetText(const std::string& text) override;
  std::string GetText() const override;
  void SetVisible(bool visible) override;
  bool IsVisible() const override;
  bool IsEnabled() const override;
  void Invalidate() override;
  void Show() override;
  void Hide() override;
  void Activate() override;
  void EnableFocusNavigation() override { navigation_ = true; }
  void Destroy() override;

  bool NavigationEnabled() const { return navigation_; }
  // The next control that takes the focus for a navigation key pressed on
  // from, or null when the key does not move the focus there.
  Win32Control* NextFocus(Win32Control* from, WPARAM key);
  void AddMember(Win32Control* control);
  void RemoveMember(Win32Control* control);
  void AddTool(Win32Control& control, const std::string& hint);
  HICON BigIcon() const { return bigIcon_; }
  HICON SmallIcon() const { return smallIcon_; }
  Win32Control* DefaultButton() const;

 protected:
  LRESULT OnMessage(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  void LoadIcons();
  Win32Control* FirstFocusable();

  WindowSpec spec_;
  bool navigation_ = false;
  bool shownOnce_ = false;
  HICON bigIcon_ = nullptr;
  HICON smallIcon_ = nullptr;
  HWND tooltip_ = nullptr;
  HWND lastFocus_ = nullptr;
  std::vector<Win32Control*> members_;  // controls on the window and its panels, creation order
};

class Win32Ui final : public Ui {
 public:
  Win32Ui();
  ~Win32Ui() override;
  Win32Ui(const Win32Ui&) = delete;
  Win32Ui& operator=(const Win32Ui&) = delete;

  // InitCommonControls, then InitCommonControlsEx (class mask 0xFF) when
  // comctl32.dll exports it; the tooltip font.
  void Initialise() override;
  std::unique_ptr<Window> NewWindow(const WindowSpec& desc) override;
  std::unique_ptr<Control> NewControl(Control& parent, const ControlSpec& desc) override;
  void ShowMessage(const std::string& text, const std::string& title) override;
  Window* ActiveWindow() override;

  // The font a FontSpec describes, at the screen's vertical resolution; the
  // caller owns it.
  static HFONT MakeFont(const FontSpec& font);
  HFONT TooltipFont();
  void RegisterClasses();
  int NextControlId() { return nextId_++; }

  // The application window; it owns every top-level window without an
  // owner of its own.
  ApplicationWindow& Application() { return application_; }

 private:
  ApplicationWindow application_;
  bool classesRegistered_ = false;
  HFONT tooltipFont_ = nullptr;
  int nextId_ = 1000;
};

// The native window behind a window or control of this backend, or null
// (tests poke at it directly).
HWND NativeHandle(Control& control);

}  // namespace platform::win32
