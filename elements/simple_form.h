#pragma once
// SimpleForm: the top-level window of reboottimer. Closing it ends the
// program (WindowBase); it has no secondary windows.

#include "elements/window_base.h"

namespace elements {

class SimpleForm : public WindowBase {
 public:
  using Settings = WindowSettings;
  explicit SimpleForm(Settings s) : WindowBase(nullptr, std::move(s)) {}
};

}  // namespace elements
