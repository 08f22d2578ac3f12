#include "platform/win32/win32_node.h"

#include <algorithm>

#include "platform/win32/win32_control.h"
#include "platform/win32/win32_ui.h"

namespace platform::win32 {

namespace {
const wchar_t kNodeProperty[] = L"ElementsNode";
}  // namespace

std::wstring WindowTextOf(HWND hwnd) {
  if (!hwnd) return {};
  const int n = GetWindowTextLengthW(hwnd);
  if (n <= 0) return {};
  std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
  const int got = GetWindowTextW(hwnd, text.data(), n + 1);
  text.resize(static_cast<std::size_t>(std::max(got, 0)));
  return text;
}

Win32Node::Win32Node(Win32Ui& ui, ControlKind kind, Color color, const FontSpec& font)
    : ui_(ui), kind_(kind), color_(color), fontSpec_(font) {
  if (IsSystemColor(color)) {
    brush_ = GetSysColorBrush(static_cast<int>(color & 0x00FFFFFFu));
  } else {
    brush_ = CreateSolidBrush(ResolveColor(color));
    ownBrush_ = true;
  }
  font_ = Win32Ui::MakeFont(font);
}

Win32Node::~Win32Node() {
  if (hwnd_) {
    HWND h = hwnd_;
    Detach();
    DestroyWindow(h);
  }
  if (font_) DeleteObject(font_);
  if (ownBrush_ && brush_) DeleteObject(brush_);
}

Win32Node* Win32Node::FromHandle(HWND hwnd) {
  if (!hwnd) return nullptr;
  return static_cast<Win32Node*>(GetPropW(hwnd, kNodeProperty));
}

void Win32Node::Attach(HWND hwnd) {
  hwnd_ = hwnd;
  SetPropW(hwnd, kNodeProperty, static_cast<HANDLE>(this));
}

void Win32Node::Detach() {
  if (!hwnd_) return;
  RemovePropW(hwnd_, kNodeProperty);
  if (original_) SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original_));
  hwnd_ = nullptr;
}

void Win32Node::Subclass() {
  original_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Win32Node::SubclassProc)));
}

LRESULT CALLBACK Win32Node::ClassProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lp);
    if (auto* node = static_cast<Win32Node*>(create->lpCreateParams)) node->Attach(hwnd);
  }
  Win32Node* node = FromHandle(hwnd);
  if (!node) return DefWindowProcW(hwnd, msg, wp, lp);
  if (msg == WM_NCDESTROY) {
    const LRESULT r = node->Default(msg, wp, lp);
    node->Detach();
    return r;
  }
  return node->OnMessage(msg, wp, lp);
}

LRESULT CALLBACK Win32Node::SubclassProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Win32Node* node = FromHandle(hwnd);
  if (!node) return DefWindowProcW(hwnd, msg, wp, lp);
  if (msg == WM_NCDESTROY) {
    WNDPROC original = node->original_;
    node->Detach();
    return CallWindowProcW(original, hwnd, msg, wp, lp);
  }
  return node->OnMessage(msg, wp, lp);
}

LRESULT Win32Node::OnMessage(UINT msg, WPARAM wp, LPARAM lp) { return Default(msg, wp, lp); }

LRESULT Win32Node::Default(UINT msg, WPARAM wp, LPARAM lp) {
  if (original_) return CallWindowProcW(original_, hwnd_, msg, wp, lp);
  return DefWindowProcW(hwnd_, msg, wp, lp);
}

void Win32Node::PaintBackground(HDC dc, const RECT& area) const { FillRect(dc, &area, brush_); }

bool Win32Node::HandleParentMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  switch (msg) {
    case WM_COMMAND: {
      auto* child = dynamic_cast<Win32Control*>(FromHandle(reinterpret_cast<HWND>(lp)));
      if (!child || lp == 0) return false;
      const UINT code = HIWORD(wp);
      if (child->Kind() == ControlKind::Button && code == BN_CLICKED) child->Click();
      else if (child->Kind() == ControlKind::Label && code == STN_CLICKED) child->Click();
      else if (child->Kind() == ControlKind::Edit && code == EN_CHANGE) child->EditChanged();
      result = 0;
      return true;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN: {
      Win32Node* child = FromHandle(reinterpret_cast<HWND>(lp));
      if (!child) return false;
      HDC dc = reinterpret_cast<HDC>(wp);
      SetTextColor(dc, child->TextColor());
      SetBkColor(dc, child->BackColor());
      SetBkMode(dc, OPAQUE);
      result = reinterpret_cast<LRESULT>(child->Brush());
      return true;
    }
    case WM_ERASEBKGND: {
      RECT rc;
      GetClientRect(hwnd_, &rc);
      PaintBackground(reinterpret_cast<HDC>(wp), rc);
      result = 1;
      return true;
    }
    default: return false;
  }
}

}  // namespace platform::win32
