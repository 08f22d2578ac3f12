#include "platform/sim/sim_ui.h"

#include <algorithm>
#include <cstdio>

namespace platform::sim {

namespace {
std::string Hex(Color c) {
  char buf[16];
  if (IsSystemColor(c))
    std::snprintf(buf, sizeof buf, "sys%u", static_cast<unsigned>(c & 0xFFFFFFu));
  else
    std::snprintf(buf, sizeof buf, "%06X", static_cast<unsigned>(c & 0xFFFFFFu));
  return buf;
}
std::string R(const Rect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.width) + "x" +
         std::to_string(r.height);
}
std::string P(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }
}  // namespace

void RecordingCanvas::FillRect(const Rect& r, Color fill) { calls.push_back("FillRect " + R(r) + " " + Hex(fill)); }
void RecordingCanvas::FillEllipse(const Rect& r, Color fill) {
  calls.push_back("FillEllipse " + R(r) + " " + Hex(fill));
}
void RecordingCanvas::Arc(const Rect& r, int x1, int y1, int x2, int y2, Color pen, int penWidth) {
  calls.push_back("Arc " + R(r) + " " + P(x1, y1) + " " + P(x2, y2) + " " + Hex(pen) + " w" + std::to_string(penWidth));
}
void RecordingCanvas::Line(int x1, int y1, int x2, int y2, Color pen, int penWidth) {
  calls.push_back("Line " + P(x1, y1) + " " + P(x2, y2) + " " + Hex(pen) + " w" + std::to_string(penWidth));
}

SimNode::SimNode(SimUi& ui, SimNode* parentNode, const ControlSpec& s)
    : desc(s), parent(parentNode), text(s.text), visible(s.visible), ui_(ui) {
  if (parent) parent->children.push_back(this);
  ++ui_.liveControls;
}

SimNode::~SimNode() {
  if (SimWindow* w = parent ? TopWindow() : nullptr; w && w->focused == this) w->focused = nullptr;
  if (parent) std::erase(parent->children, this);
  for (SimNode* child : children) child->parent = nullptr;
  --ui_.liveControls;
  ui_.destroyed.push_back(text);
}

void SimNode::Type(const std::string& typed) {
  for (char c : typed) AsControl().UserEdit(AsControl().GetText() + c);
}

void SimNode::Backspace() {
  std::string t = AsControl().GetText();
  if (t.empty()) return;
  t.pop_back();
  AsControl().UserEdit(t);
}

std::vector<std::string> SimNode::Paint() {
  RecordingCanvas canvas;
  Control& c = AsControl();
  if (c.onPaint) c.onPaint(canvas, Rect{0, 0, desc.rect.width, desc.rect.height});
  return canvas.calls;
}

bool SimNode::Showing() const {
  for (const SimNode* c = this; c; c = c->parent)
    if (!c->visible) return false;
  return true;
}

SimWindow* SimNode::TopWindow() {
  SimNode* c = this;
  while (c->parent) c = c->parent;
  return dynamic_cast<SimWindow*>(c);
}

SimWindow::SimWindow(SimUi& ui, const WindowSpec& s)
    : SimNode(ui, nullptr,
              ControlSpec{.kind = ControlKind::Panel, .rect = s.rect, .text = s.caption, .font = s.font,
                          .color = s.color, .visible = false}),
      windowSpec(s) {
  ui_.windows.push_back(this);
}

SimWindow::~SimWindow() {
  std::erase(ui_.windows, this);
  if (ui_.active == this) ui_.active = nullptr;
}

void SimWindow::Show() {
  visible = true;
  ++showCount;
  Activate();
}

void SimWindow::Hide() {
  visible = false;
  if (ui_.active == this) ui_.active = nullptr;
}

void SimWindow::Activate() {
  SimWindow* previous = ui_.active;
  if (previous == this) return;
  ui_.active = this;
  if (previous && previous->onDeactivate) previous->onDeactivate();
  if (onActivate) onActivate();
}

void SimWindow::Destroy() {
  destroyed = true;
  Hide();
}

void SimWindow::PressKey(NavKey key) {
  if (!focusNavigation) return;
  std::vector<SimNode*> order;
  std::function<void(SimNode*)> collect = [&](SimNode* c) {
    for (SimNode* child : c->children) {
      if (IsFocusable(child->desc.kind) && child->Showing() && child->desc.enabled) order.push_back(child);
      collect(child);
    }
  };
  collect(this);
  std::vector<ControlKind> kinds;
  for (SimNode* c : order) kinds.push_back(c->desc.kind);
  auto it = std::find(order.begin(), order.end(), focused);
  int current = it == order.end() ? -1 : static_cast<int>(it - order.begin());
  int next = NextFocus(kinds, current, key);
  if (next >= 0) focused = order[next];
}

std::unique_ptr<Window> SimUi::NewWindow(const WindowSpec& desc) { return std::make_unique<SimWindow>(*this, desc); }

std::unique_ptr<Control> SimUi::NewControl(Control& parent, const ControlSpec& desc) {
  return std::make_unique<SimControl>(*this, &Of(parent), desc);
}

void SimUi::ShowMessage(const std::string& text, const std::string& title) {
  messages.push_back({text, title, clock_.NowMs()});
  if (onMessage) onMessage(messages.back());
}

}  // namespace platform::sim
