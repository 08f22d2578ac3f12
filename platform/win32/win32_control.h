#pragma once
// A control on raw Win32. Push buttons, edit boxes and labels are the
// system's BUTTON, EDIT and STATIC classes; the lamp, the picture and the
// panel are window classes of our own that paint themselves with GDI.

#include <windows.h>

#include <string>

#include "platform/platform.h"
#include "platform/win32/win32_node.h"

namespace platform::win32 {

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

}  // namespace platform::win32
