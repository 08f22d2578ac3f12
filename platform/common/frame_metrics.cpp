#include "platform/common/frame_metrics.h"

namespace platform {

FrameInsets WindowsFrame(BorderStyle style) {
  switch (style) {
    case BorderStyle::Borderless: return {0, 0, 0, 0};
    case BorderStyle::Single:
    case BorderStyle::Fixed:
    case BorderStyle::ToolWindow:
    case BorderStyle::Dialog: return {3, 26, 3, 3};
    case BorderStyle::ClientEdgeDialog: return {5, 28, 5, 5};
    case BorderStyle::SizeableClientEdge: return {10, 33, 10, 10};
    case BorderStyle::Sizeable:
    case BorderStyle::SizeableToolWindow:
    case BorderStyle::SizeableToolPopup: break;
  }
  return {8, 31, 8, 8};  // the sizeable frames, and values outside the list
}

bool IsSizeable(BorderStyle style) {
  switch (style) {
    case BorderStyle::Borderless:
    case BorderStyle::Single:
    case BorderStyle::Fixed:
    case BorderStyle::ToolWindow:
    case BorderStyle::Dialog:
    case BorderStyle::ClientEdgeDialog: return false;
    case BorderStyle::Sizeable:
    case BorderStyle::SizeableToolWindow:
    case BorderStyle::SizeableToolPopup:
    case BorderStyle::SizeableClientEdge: break;
  }
  return true;
}

int EdgeInset(Edge edge, ControlKind kind) {
  switch (edge) {
    case Edge::Sunken: return 2;
    case Edge::Default: return kind == ControlKind::Edit ? 2 : 0;
    case Edge::Flat: break;
  }
  return 0;
}

}  // namespace platform
