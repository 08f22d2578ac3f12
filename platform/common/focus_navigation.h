#pragma once
// Keyboard focus navigation between the buttons and edit boxes of a window,
// shared by every backend: Tab moves to the next focusable control in creation
// order, wrapping from the last to the first, Shift+Tab to the previous one.
// On a button the arrow keys and Page Up / Page Down move too (Left, Up,
// Page Up back; Right, Down, Page Down on); in an edit box only Up, Down,
// Page Up and Page Down do, Left and Right move the caret.

#include <vector>

#include "platform/platform.h"

namespace platform {

enum class NavKey { Tab, ShiftTab, Left, Right, Up, Down, PageUp, PageDown };

inline bool IsFocusable(ControlKind kind) { return kind == ControlKind::Button || kind == ControlKind::Edit; }

// focusables: the kinds of the window's focusable controls in creation order;
// current: the index of the control with the focus. Returns the index that
// gets the focus, or -1 when the key is not a navigation key there.
inline int NextFocus(const std::vector<ControlKind>& focusables, int current, NavKey key) {
  const int n = static_cast<int>(focusables.size());
  if (n == 0) return -1;
  if (current < 0 || current >= n) return key == NavKey::ShiftTab ? n - 1 : 0;
  int step = 0;
  const bool onButton = focusables[current] == ControlKind::Button;
  switch (key) {
    case NavKey::Tab: step = 1; break;
    case NavKey::ShiftTab: step = -1; break;
    case NavKey::Down:
    case NavKey::PageDown: step = 1; break;
    case NavKey::Up:
    case NavKey::PageUp: step = -1; break;
    case NavKey::Right: step = onButton ? 1 : 0; break;
    case NavKey::Left: step = onButton ? -1 : 0; break;
  }
  if (step == 0) return -1;
  return ((current + step) % n + n) % n;
}

}  // namespace platform
