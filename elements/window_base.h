#pragma once
// What the two window kinds share (MainForm of modemswitch, SimpleForm of
// reboottimer): the top-level window created invisible, the start action
// (fire OnStart, then show the window when Visible is set), and closing the
// main window: pull CanClose (a non-zero integer refuses), fire OnClose,
// switch the links inert, destroy the window and end the message loop.

#include <memory>
#include <string>

#include "core/link.h"
#include "core/value.h"
#include "elements/visual_element.h"

namespace elements {

struct WindowSettings {
  VisualSettings Visual;
  std::string Caption;
  // 0 no caption or frame; 1 title bar with minimize box; 2 title bar,
  // sizeable frame, minimize and maximize boxes; 3 title bar only; 4 tool
  // window; 5 sizeable tool window; 6 dialog frame; 7 sizeable tool window;
  // 8 client edge and dialog frame; 9 sizeable with client edge. Values
  // above 9 are ignored (2 is used).
  int BorderStyle = 2;
  std::string Icon;  // icon resource name
  bool NoTaskbarButton = false;
  bool DragAnywhere = false;
  int AlphaBlendValue = 255;
  int WindowState = 0;  // applied when first shown: 0 normal, 1 minimized, 2 maximized
  bool ClientSizing = false;
  std::string PositionKey;  // empty: the position is neither saved nor restored
};

class WindowBase : public VisualElement {
 public:
  ~WindowBase() override;

  platform::Window& NativeWindow() const { return *window_; }
  bool IsMainWindow() const { return isMain_; }
  // The first window element of the process, while it exists.
  static WindowBase* MainWindow();

  WindowSettings windowSettings;
  core::Link OnStart;
  core::Link OnClose;
  core::Link CanClose;  // data point

 protected:
  // owner: the main window, for a secondary window.
  WindowBase(VisualElement* parent, WindowSettings s);
  // The user asked to close the window.
  virtual void CloseRequested();
  // Steps between the accepted close of the main window and OnClose.
  virtual void BeforeClose() {}
  // Whether the close is refused by CanClose.
  bool Refused();
  void CloseMainWindow();

  platform::Window* window_ = nullptr;  // owned through control_
  bool isMain_ = false;
};

}  // namespace elements
