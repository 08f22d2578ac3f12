#pragma once
// Windows and controls on raw Win32: the toolkit object that makes them, shows
// message boxes and keeps the tooltip font. Every text is code page 1251 at
// the interface and wide inside. The pieces stand in files of their own:
// win32_canvas (GDI drawing), win32_node (what windows and controls share),
// win32_control, win32_window.

#include <windows.h>

#include <memory>
#include <string>

#include "platform/platform.h"
#include "platform/win32/win32_application.h"
#include "platform/win32/win32_canvas.h"
#include "platform/win32/win32_control.h"
#include "platform/win32/win32_node.h"
#include "platform/win32/win32_window.h"

namespace platform::win32 {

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
