#pragma once
// A top-level window on raw Win32: its frame, its first showing, the focus
// moving between its controls, the default button and the tooltips.

#include <windows.h>

#include <string>
#include <vector>

#include "platform/common/focus_navigation.h"
#include "platform/platform.h"
#include "platform/win32/win32_node.h"

namespace platform::win32 {

class Win32Control;

// The navigation key a virtual key stands for (Shift read now for Tab);
// false for any other key.
bool ToNavKey(WPARAM key, NavKey& out);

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

}  // namespace platform::win32
