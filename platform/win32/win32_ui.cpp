#include "platform/win32/win32_ui.h"

#include <commctrl.h>

#include "platform/win32/win32_text.h"

namespace platform::win32 {

Win32Ui::Win32Ui() = default;

Win32Ui::~Win32Ui() {
  // Windows it still owns go with it (their elements see them go).
  application_.Destroy();
  if (tooltipFont_) DeleteObject(tooltipFont_);
}

void Win32Ui::Initialise() {
  InitCommonControls();
  using InitEx = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
  if (HMODULE comctl = LoadLibraryA("comctl32.dll")) {
    auto initEx = reinterpret_cast<InitEx>(reinterpret_cast<void*>(GetProcAddress(comctl, "InitCommonControlsEx")));
    if (initEx) {
      INITCOMMONCONTROLSEX classes{};
      classes.dwSize = sizeof(classes);
      classes.dwICC = 0xFF;
      initEx(&classes);
    }
  }
  RegisterClasses();
  TooltipFont();
}

void Win32Ui::RegisterClasses() {
  if (classesRegistered_) return;
  classesRegistered_ = true;
  struct ClassInfo {
    const wchar_t* name;
    UINT style;
  };
  const ClassInfo classes[] = {
      {kWindowClass, CS_DBLCLKS},
      {kPanelClass, CS_HREDRAW | CS_VREDRAW},
      {kLampClass, CS_HREDRAW | CS_VREDRAW},
      {kImageClass, CS_HREDRAW | CS_VREDRAW},
  };
  for (const ClassInfo& c : classes) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = c.style;
    wc.lpfnWndProc = &Win32Node::ClassProc;
    wc.hInstance = Module();
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.lpszClassName = c.name;
    RegisterClassExW(&wc);
  }
  ApplicationWindow::RegisterWindowClass();
}

HFONT Win32Ui::TooltipFont() {
  if (!tooltipFont_) {
    FontSpec tahoma;
    tahoma.FontName = "Tahoma";
    tahoma.FontSize = 8;
    tooltipFont_ = MakeFont(tahoma);
  }
  return tooltipFont_;
}

HFONT Win32Ui::MakeFont(const FontSpec& font) {
  HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen) ReleaseDC(nullptr, screen);
  std::wstring face = Widen(font.FontName);
  if (face.size() >= LF_FACESIZE) face.resize(LF_FACESIZE - 1);
  return CreateFontW(FontPixelHeight(font.FontSize, dpi), 0, 0, 0, (font.FontStyle & kBold) ? FW_BOLD : FW_NORMAL,
                     (font.FontStyle & kItalic) ? TRUE : FALSE, (font.FontStyle & kUnderline) ? TRUE : FALSE,
                     (font.FontStyle & kStrikeOut) ? TRUE : FALSE, static_cast<DWORD>(font.FontCharset & 0xFF),
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                     face.c_str());
}

std::unique_ptr<Window> Win32Ui::NewWindow(const WindowSpec& desc) {
  RegisterClasses();
  return std::make_unique<Win32Window>(*this, desc);
}

std::unique_ptr<Control> Win32Ui::NewControl(Control& parent, const ControlSpec& desc) {
  RegisterClasses();
  auto* node = dynamic_cast<Win32Node*>(&parent);
  if (!node) return nullptr;
  return std::make_unique<Win32Control>(*this, *node, desc);
}

void Win32Ui::ShowMessage(const std::string& text, const std::string& title) {
  MessageBoxW(nullptr, Widen(text).c_str(), Widen(title).c_str(), MB_OK);
}

Window* Win32Ui::ActiveWindow() { return dynamic_cast<Win32Window*>(Win32Node::FromHandle(GetActiveWindow())); }

HWND NativeHandle(Control& control) {
  auto* node = dynamic_cast<Win32Node*>(&control);
  return node ? node->Handle() : nullptr;
}

}  // namespace platform::win32
