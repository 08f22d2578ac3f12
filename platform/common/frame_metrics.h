#pragma once
// The pixels Windows' own frames and edges take, for a backend that draws
// them itself: the frame around a top-level window and the sunken edge of a
// control. A backend on Win32 gets the same from the system
// (AdjustWindowRectEx, WS_EX_CLIENTEDGE).

#include "platform/platform.h"

namespace platform {

// The non-client frame Windows 10 draws around a window of a BorderStyle
// at 96 dpi: caption and borders in pixels. An outer size minus this frame
// is the client size the program's layout was made for.
struct FrameInsets {
  int left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const FrameInsets&, const FrameInsets&) = default;
};
// A value outside the style's list gets the frame of BorderStyle::Sizeable.
FrameInsets WindowsFrame(BorderStyle style);
// The styles with a sizeable frame; a value outside the list counts as
// BorderStyle::Sizeable.
bool IsSizeable(BorderStyle style);

// How many pixels a control's edge takes on each side: 2 for the sunken
// client edge (Edge::Sunken, and Edge::Default on an edit box, whose
// default it is), 0 for none.
int EdgeInset(Edge edge, ControlKind kind);

}  // namespace platform
