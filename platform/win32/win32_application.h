#pragma once
// The application window of the Win32 backend: the invisible owner of the
// program's top-level windows, which carries the taskbar button with the main
// window's caption and icon and hands what the taskbar asks on to the main window.

#include <windows.h>

#include "platform/platform.h"

namespace platform::win32 {

class Win32Window;

// It has no size, so nothing of it shows on the screen, but it is visible
// to the shell once the main window is shown, and so it carries the
// program's taskbar button (the windows it owns have none of their own).
// Created with the first window element, like the application object of the
// toolkit the programs were made with.
class ApplicationWindow {
 public:
  ApplicationWindow() = default;
  ~ApplicationWindow() { Destroy(); }
  ApplicationWindow(const ApplicationWindow&) = delete;
  ApplicationWindow& operator=(const ApplicationWindow&) = delete;

  // Registers the window class; once is enough, later calls do nothing.
  static void RegisterWindowClass();
  // Makes the window for the first window element, which gives it its
  // caption and whether it has a taskbar button; later calls return the
  // window made by the first.
  HWND Create(const WindowSpec& first);
  // Windows it still owns go with it (their elements see them go).
  void Destroy();
  HWND Handle() const { return hwnd_; }

  // The first top-level window: the application window shows its caption
  // and icon and is shown with it.
  Win32Window* MainWindow() const { return main_; }
  void SetMainWindow(Win32Window* window) { main_ = window; }
  // Takes the main window's caption and icons.
  void Follow(Win32Window& main);
  // Shown (without taking the activation) or restored with the main window.
  void Show();
  // Minimising the application minimises every window it owns.
  void Minimize();

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

  HWND hwnd_ = nullptr;
  Win32Window* main_ = nullptr;
};

}  // namespace platform::win32
