// Windows and controls of the Win32 backend, checked from inside the process
// with real window messages (styles, sizes, texts through code page 1251,
// icons and their fallback, fonts, colours and painted pixels, edit changes,
// clicks, focus navigation, close requests, activation, timers, tooltips, the
// message box), then, with --show, left on screen for a screenshot and for
// clicks and typing from outside until the main window is closed.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/cp1251.h"
#include "platform/win32/win32_platform.h"

using platform::ControlKind;
using platform::ControlSpec;
using platform::Rect;
using platform::win32::NativeHandle;

namespace {

int failures = 0;

void Check(bool ok, const std::string& what) {
  std::printf("%s %s\n", ok ? "ok" : "FAIL", what.c_str());
  std::fflush(stdout);
  if (!ok) ++failures;
}

// Runs the message loop by hand for a while, or until done says so.
template <class Done>
void PumpUntil(DWORD ms, Done done) {
  const ULONGLONG end = GetTickCount64() + ms;
  while (!done() && GetTickCount64() < end) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}
void Pump(DWORD ms) {
  PumpUntil(ms, [] { return false; });
}

platform::FontSpec Arial(int points) {
  platform::FontSpec f;
  f.FontName = "Arial";
  f.FontSize = points;
  f.FontStyle = platform::kBold;
  f.FontCharset = 204;
  return f;
}

ControlSpec Desc(ControlKind kind, Rect r, const char* utf8Text, platform::FontSpec font = {}) {
  ControlSpec s;
  s.kind = kind;
  s.rect = r;
  s.text = core::Text(utf8Text);
  s.font = font;
  return s;
}

COLORREF PixelOf(HWND hwnd, int x, int y) {
  HDC dc = GetDC(hwnd);
  const COLORREF c = GetPixel(dc, x, y);
  ReleaseDC(hwnd, dc);
  return c;
}

// A pixel of the whole window, its edge included.
COLORREF WindowPixelOf(HWND hwnd, int x, int y) {
  HDC dc = GetWindowDC(hwnd);
  const COLORREF c = GetPixel(dc, x, y);
  ReleaseDC(hwnd, dc);
  return c;
}

std::string Hex(COLORREF c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%06lX", static_cast<unsigned long>(c & 0xFFFFFF));
  return buf;
}

bool Near(COLORREF a, COLORREF b, int tolerance) {
  return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance && std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
         std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

std::wstring TextOf(HWND hwnd) {
  wchar_t buf[512] = {};
  GetWindowTextW(hwnd, buf, 512);
  return buf;
}

struct ThreadWindowSearch {
  const wchar_t* cls;
  HWND owner;
  HWND found;
};

HWND FindThreadWindow(const wchar_t* cls, HWND owner) {
  ThreadWindowSearch search{cls, owner, nullptr};
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND hwnd, LPARAM lp) -> BOOL {
        auto* s = reinterpret_cast<ThreadWindowSearch*>(lp);
        wchar_t name[64] = {};
        GetClassNameW(hwnd, name, 64);
        if (lstrcmpiW(name, s->cls) == 0 && (!s->owner || GetWindow(hwnd, GW_OWNER) == s->owner)) {
          s->found = hwnd;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

void PrintCentre(const char* name, HWND hwnd) {
  RECT r;
  GetWindowRect(hwnd, &r);
  std::printf("centre %s %ld %ld\n", name, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// The lamp as the lamp element draws it: the disc, a grey and white rim and
// a highlight.
void DrawLamp(platform::Canvas& c, const Rect& r, bool lit) {
  const platform::Color on = platform::Rgb(255, 0, 0);
  const platform::Color off = platform::Rgb(128, 0, 0);
  c.FillEllipse(r, lit ? on : off);
  c.Arc(r, r.width, 0, 0, r.height, platform::Rgb(128, 128, 128), 2);
  c.Arc(r, 0, r.height, r.width, 0, platform::kWhite, 2);
  const Rect inner{r.left + 6, r.top + 6, r.width - 12, r.height - 12};
  c.Arc(inner, inner.width / 2, 0, 0, inner.height / 2, lit ? platform::kWhite : on, 2);
  c.Line(r.left + 2, r.top + r.height / 2, r.left + 5, r.top + r.height / 2, platform::kBlack, 1);
}

}  // namespace

int main(int argc, char** argv) {
  const bool show = argc > 1 && std::string(argv[1]) == "--show";
  auto installed = platform::win32::InstallWin32Platform();
  platform::Ui& ui = platform::Gui();
  ui.Initialise();
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  std::printf("dpi %d\n", dpi);

  // ---- the main window and its controls ----
  platform::WindowSpec ws;
  ws.rect = {0, 0, 652, 317};
  ws.caption = core::Text("Проверка окна: tarvik-компьютер");
  ws.iconResource = "ICON0";
  auto mainWindow = ui.NewWindow(ws);
  HWND mainHwnd = NativeHandle(*mainWindow);
  int activations = 0, deactivations = 0;
  mainWindow->onActivate = [&activations] { ++activations; };
  mainWindow->onDeactivate = [&deactivations] { ++deactivations; };
  Check(mainHwnd != nullptr, "main window created");

  const std::string hint = core::Text("Врнмя в секундах на которое происходит включение. При значении \"0\" включено постоянно до выключения");
  ControlSpec portLabel = Desc(ControlKind::Label, {20, 15, 370, 62}, "Номер СОМ-порта, к которому подключен модем & co", Arial(14));
  auto label = ui.NewControl(*mainWindow, portLabel);
  ControlSpec portEdit = Desc(ControlKind::Edit, {400, 30, 55, 30}, "", Arial(14));
  portEdit.edge = platform::Edge::Sunken;
  portEdit.alignment = platform::TextAlignment::Centre;
  portEdit.color = platform::kWindowBackground;
  portEdit.hint = hint;
  auto edit = ui.NewControl(*mainWindow, portEdit);
  ControlSpec durationLabel = Desc(ControlKind::Label, {20, 90, 356, 42}, "Длительность импульса, с", Arial(14));
  durationLabel.hint = hint;
  auto label2 = ui.NewControl(*mainWindow, durationLabel);
  ControlSpec durationEdit = portEdit;
  durationEdit.rect = {400, 90, 55, 30};
  durationEdit.hint.clear();
  auto edit2 = ui.NewControl(*mainWindow, durationEdit);
  ControlSpec status = Desc(ControlKind::Label, {10, 140, 589, 54},
                            "COM-порт указан неверно. Нажмите \"Сброс\" и введите другой порт.", Arial(14));
  status.font.FontColor = platform::Rgb(255, 0, 0);
  auto statusLabel = ui.NewControl(*mainWindow, status);
  auto aboutButton = ui.NewControl(*mainWindow, Desc(ControlKind::Button, {10, 210, 160, 50}, "O программе ", Arial(12)));
  auto resetButton = ui.NewControl(*mainWindow, Desc(ControlKind::Button, {220, 210, 115, 50}, "Сброс", Arial(12)));
  ControlSpec off = Desc(ControlKind::Button, {500, 270, 60, 20}, "off");
  off.enabled = false;
  auto disabledButton = ui.NewControl(*mainWindow, off);
  auto switchButton = ui.NewControl(*mainWindow, Desc(ControlKind::Button, {370, 210, 120, 50}, "Включить", Arial(12)));
  auto lamp = ui.NewControl(*mainWindow, Desc(ControlKind::Lamp, {525, 215, 35, 35}, ""));
  bool lit = true;
  lamp->onPaint = [&lit](platform::Canvas& c, const Rect& r) { DrawLamp(c, r, lit); };

  HWND labelHwnd = NativeHandle(*label), editHwnd = NativeHandle(*edit), edit2Hwnd = NativeHandle(*edit2);
  HWND aboutHwnd = NativeHandle(*aboutButton), resetHwnd = NativeHandle(*resetButton);
  HWND switchHwnd = NativeHandle(*switchButton), lampHwnd = NativeHandle(*lamp);

  // ---- a secondary window: its icon comes from the owner; a panel with pictures ----
  platform::WindowSpec as;
  as.rect = {300, 330, 460, 330};
  as.caption = core::Text("О программе");
  as.iconResource = "ABOUT";
  as.owner = mainWindow.get();
  auto aboutWindow = ui.NewWindow(as);
  HWND aboutWindowHwnd = NativeHandle(*aboutWindow);
  ControlSpec panelSpec = Desc(ControlKind::Panel, {10, 10, 420, 230}, "");
  panelSpec.bevelInner = platform::Bevel::Raised;
  panelSpec.borderWidth = 1;
  auto panel = ui.NewControl(*aboutWindow, panelSpec);
  ControlSpec picture = Desc(ControlKind::Image, {20, 10, 380, 180}, "");
  picture.bitmapResource = "BITMAP0";
  auto image = ui.NewControl(*panel, picture);
  ControlSpec missing = Desc(ControlKind::Image, {20, 195, 100, 25}, "");
  missing.bitmapResource = "NOSUCHBITMAP";
  missing.color = platform::Rgb(0, 128, 0);
  auto missingImage = ui.NewControl(*panel, missing);
  ControlSpec ref = Desc(ControlKind::Label, {15, 245, 420, 40},
                         "Более подробно изложено в \r\nжурнале \"Волнар\".\r\n\r\n", Arial(10));
  auto refLabel = ui.NewControl(*aboutWindow, ref);
  // Edit boxes with Edge 1 (flat: no edge at all) and Edge 2 (the edit box's
  // default: the sunken client edge), both on the window colour.
  ControlSpec flatSpec = Desc(ControlKind::Edit, {140, 195, 60, 24}, "");
  flatSpec.edge = platform::Edge::Flat;
  flatSpec.color = platform::kWindowBackground;
  auto flatEdit = ui.NewControl(*panel, flatSpec);
  ControlSpec defaultEdgeSpec = flatSpec;
  defaultEdgeSpec.rect = {220, 195, 60, 24};
  defaultEdgeSpec.edge = platform::Edge::Default;
  auto defaultEdgeEdit = ui.NewControl(*panel, defaultEdgeSpec);
  HWND panelHwnd = NativeHandle(*panel), imageHwnd = NativeHandle(*image), missingHwnd = NativeHandle(*missingImage);
  HWND flatHwnd = NativeHandle(*flatEdit), defaultEdgeHwnd = NativeHandle(*defaultEdgeEdit);

  platform::WindowSpec lone;
  lone.rect = {700, 0, 200, 100};
  lone.caption = "lone";
  lone.iconResource = "ABOUT";
  auto loneWindow = ui.NewWindow(lone);

  // ---- styles, sizes, texts, icons, fonts ----
  const LONG_PTR style = GetWindowLongPtrW(mainHwnd, GWL_STYLE);
  // 0x00C70000 (caption, sizeable frame, minimize and maximize boxes) and the
  // system menu, which carries the close box.
  Check((style & 0x00CF0000) == (0x00C70000 | WS_SYSMENU),
        "border style 2 is caption, system menu, sizeable frame, minimize and maximize");
  Check((GetWindowLongPtrW(mainHwnd, GWL_EXSTYLE) & (WS_EX_TOOLWINDOW | WS_EX_CLIENTEDGE | WS_EX_LAYERED)) == 0,
        "border style 2 has no tool-window, client edge or layered bit");
  Check(GetWindow(aboutWindowHwnd, GW_OWNER) == mainHwnd, "the secondary window is owned by the main window");
  RECT wr;
  GetWindowRect(mainHwnd, &wr);
  Check(wr.left == 0 && wr.top == 0 && wr.right - wr.left == 652 && wr.bottom - wr.top == 317,
        "outer size 652 x 317 at 0, 0");
  Check(TextOf(mainHwnd) == L"Проверка окна: tarvik-компьютер", "the caption is shown as wide text from code page 1251");
  Check(mainWindow->GetText() == core::Text("Проверка окна: tarvik-компьютер"), "the caption reads back in code page 1251");
  Check(SendMessageW(mainHwnd, WM_GETICON, ICON_BIG, 0) != 0 && SendMessageW(mainHwnd, WM_GETICON, ICON_SMALL, 0) != 0,
        "the main window has ICON0, big and small");
  Check(SendMessageW(aboutWindowHwnd, WM_GETICON, ICON_BIG, 0) != 0 &&
            SendMessageW(aboutWindowHwnd, WM_GETICON, ICON_SMALL, 0) != 0,
        "a secondary window without its icon resource shows the owner's icon");
  Check(SendMessageW(NativeHandle(*loneWindow), WM_GETICON, ICON_BIG, 0) == 0,
        "a window without owner and without its icon resource has no icon of its own");
  LOGFONTW lf{};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(labelHwnd, WM_GETFONT, 0, 0)), sizeof(lf), &lf);
  Check(lf.lfHeight == platform::FontPixelHeight(14, dpi) && lf.lfWeight == FW_BOLD && lf.lfCharSet == 204 &&
            lstrcmpW(lf.lfFaceName, L"Arial") == 0,
        "label font: Arial, 14 pt as " + std::to_string(platform::FontPixelHeight(14, dpi)) + " pixels, bold, charset 204");
  Check((GetWindowLongPtrW(labelHwnd, GWL_STYLE) & SS_NOPREFIX) != 0 && label->GetText().find('&') != std::string::npos,
        "a label shows & as it is");
  Check((GetWindowLongPtrW(editHwnd, GWL_STYLE) & ES_CENTER) != 0 &&
            (GetWindowLongPtrW(editHwnd, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) != 0,
        "edit with alignment 2 and edge 0: centred, sunken edge");
  Check((GetWindowLongPtrW(flatHwnd, GWL_STYLE) & WS_BORDER) == 0 &&
            (GetWindowLongPtrW(flatHwnd, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) == 0,
        "edit with edge 1: neither a border nor a client edge");
  Check((GetWindowLongPtrW(defaultEdgeHwnd, GWL_STYLE) & WS_BORDER) == 0 &&
            (GetWindowLongPtrW(defaultEdgeHwnd, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) != 0,
        "edit with edge 2: the sunken client edge, its default");
  Check((GetWindowLongPtrW(switchHwnd, GWL_STYLE) & BS_MULTILINE) != 0, "buttons wrap their caption");
  Check(TextOf(switchHwnd) == L"Включить", "button caption in Cyrillic");

  // ---- edit box: SetText is not a user change and keeps the caret ----
  std::vector<std::string> changes;
  edit->onChange = [&changes](const std::string& text) { changes.push_back(text); };
  edit->SetText("12345");
  SendMessageW(editHwnd, EM_SETSEL, 2, 2);
  edit->SetText("12399");
  DWORD selStart = 0, selEnd = 0;
  SendMessageW(editHwnd, EM_GETSEL, reinterpret_cast<WPARAM>(&selStart), reinterpret_cast<LPARAM>(&selEnd));
  Check(changes.empty() && edit->GetText() == "12399", "SetText changes the text without a change report");
  Check(selStart == 2 && selEnd == 2, "SetText keeps the caret (at " + std::to_string(selStart) + ")");
  edit->SetText("1");
  SendMessageW(editHwnd, WM_CHAR, L'7', 0);
  Check(changes.size() == 1 && changes[0] == "17" && edit->GetText() == "17", "a typed character is one change with the whole text");
  SendMessageW(editHwnd, WM_CHAR, L'Ж', 0);
  Check(changes.size() == 2 && changes[1] == "17\xC6", "a typed Cyrillic letter arrives in code page 1251");
  SendMessageW(editHwnd, WM_CHAR, VK_BACK, 0);
  Check(changes.size() == 3 && changes[2] == "17", "Backspace is a change too");

  // ---- clicks ----
  int clicks = 0, disabledClicks = 0;
  switchButton->onClick = [&clicks] { ++clicks; };
  disabledButton->onClick = [&disabledClicks] { ++disabledClicks; };
  SendMessageW(switchHwnd, BM_CLICK, 0, 0);
  SendMessageW(NativeHandle(*disabledButton), BM_CLICK, 0, 0);
  Check(clicks == 1 && disabledClicks == 0, "a click reaches onClick; a disabled button gives none");

  // ---- showing, activation, focus navigation ----
  int closeRequests = 0;
  mainWindow->onCloseRequest = [&closeRequests] { ++closeRequests; };
  mainWindow->EnableFocusNavigation();
  // BM_CLICK above put the focus on a button, which already activated the
  // (hidden) window; Show activates it again.
  SetActiveWindow(NativeHandle(*loneWindow));
  activations = 0;
  mainWindow->Show();
  UpdateWindow(mainHwnd);
  Pump(300);
  Check(mainWindow->IsVisible() && activations >= 1,
        "Show makes the window visible and active (" + std::to_string(activations) + " activations, visible " +
            std::to_string(mainWindow->IsVisible()) + ")");
  Check(ui.ActiveWindow() == mainWindow.get(), "ActiveWindow is the main window");

  // ---- the application window: the invisible owner with the taskbar button ----
  HWND app = GetWindow(mainHwnd, GW_OWNER);
  wchar_t appClass[64] = L"";
  if (app) GetClassNameW(app, appClass, 64);
  RECT appRect{1, 1, 0, 0};
  if (app) GetWindowRect(app, &appRect);
  Check(app && lstrcmpW(appClass, L"ElementsApplication") == 0 && GetWindow(app, GW_OWNER) == nullptr,
        "the first window is owned by the application window, which has no owner");
  Check(GetWindow(NativeHandle(*loneWindow), GW_OWNER) == app, "a later window without an owner belongs to it too");
  Check(appRect.right == appRect.left && appRect.bottom == appRect.top,
        "nothing of the application window is on the screen: it has no size");
  Check(app && IsWindowVisible(app) && (GetWindowLongPtrW(app, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) == 0 &&
            (GetWindowLongPtrW(mainHwnd, GWL_EXSTYLE) & WS_EX_APPWINDOW) == 0,
        "the application window, not the main window, is the one the taskbar shows");
  Check(app && TextOf(app) == TextOf(mainHwnd) && SendMessageW(app, WM_GETICON, ICON_BIG, 0) != 0,
        "the application window has the main window's caption and icon");
  if (app) {
    // Minimising the main window minimises the application, and the
    // windows it owns go out of sight with it; restoring brings them back.
    SendMessageW(mainHwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    Pump(300);
    // (Windows then hides the owned windows; whether Wine does is only
    // reported.)
    Check(IsIconic(app) != 0, "minimising the main window minimises the application");
    std::printf("info after minimising: main window %s\n", IsWindowVisible(mainHwnd) ? "still visible" : "hidden");
    mainWindow->Show();
    Pump(300);
    Check(!IsIconic(app) && IsWindowVisible(mainHwnd), "showing the main window restores the application");
  }

  struct Nav {
    HWND from;
    WPARAM key;
    bool shift;
    HWND to;
    const char* what;
  };
  const Nav navs[] = {
      {editHwnd, VK_TAB, false, edit2Hwnd, "Tab: first edit to second edit"},
      {edit2Hwnd, VK_TAB, false, aboutHwnd, "Tab: second edit to the first button"},
      {aboutHwnd, VK_RIGHT, false, resetHwnd, "Right on a button: next"},
      {resetHwnd, VK_LEFT, false, aboutHwnd, "Left on a button: previous"},
      {aboutHwnd, VK_NEXT, false, resetHwnd, "Page Down on a button: next"},
      {resetHwnd, VK_TAB, false, switchHwnd, "Tab skips the disabled button"},
      {switchHwnd, VK_TAB, false, editHwnd, "Tab wraps from the last to the first"},
      {editHwnd, VK_TAB, true, switchHwnd, "Shift+Tab wraps from the first to the last"},
      {edit2Hwnd, VK_LEFT, false, edit2Hwnd, "Left in an edit box moves the caret, not the focus"},
      {edit2Hwnd, VK_UP, false, editHwnd, "Up in an edit box: previous"},
      {editHwnd, VK_DOWN, false, edit2Hwnd, "Down in an edit box: next"},
  };
  for (const Nav& n : navs) {
    SetFocus(n.from);
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_SHIFT] = n.shift ? 0x80 : 0;
    SetKeyboardState(keys);
    SendMessageW(n.from, WM_KEYDOWN, n.key, 1);
    keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
    Check(GetFocus() == n.to, n.what);
  }

  // ---- close requests go to the element only ----
  PostMessageW(mainHwnd, WM_CLOSE, 0, 0);
  SendMessageW(mainHwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
  Pump(100);
  Check(closeRequests == 2 && IsWindow(mainHwnd) && IsWindowVisible(mainHwnd),
        "the close box and the system menu only report a close request");

  aboutWindow->Show();
  UpdateWindow(aboutWindowHwnd);
  Pump(300);
  Check(deactivations >= 1 && ui.ActiveWindow() == aboutWindow.get(), "showing the secondary window deactivates the main one");
  mainWindow->Activate();
  Pump(200);
  Check(ui.ActiveWindow() == mainWindow.get(), "Activate brings the main window back");

  // ---- painted pixels ----
  RedrawWindow(mainHwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  RedrawWindow(aboutWindowHwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  Pump(200);
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  Check(PixelOf(lampHwnd, 17, 17) == RGB(255, 0, 0), "the lit lamp is red in the middle (" + Hex(PixelOf(lampHwnd, 17, 17)) + ")");
  Check(PixelOf(lampHwnd, 0, 0) == face, "the lamp's corners are the button face");
  lit = false;
  lamp->Invalidate();
  Pump(200);
  Check(PixelOf(lampHwnd, 17, 17) == RGB(128, 0, 0), "Invalidate repaints the lamp unlit");
  Check(PixelOf(NativeHandle(*statusLabel), 585, 50) == face, "the status label is on the button face");
  Check(PixelOf(editHwnd, 3, 3) == GetSysColor(COLOR_WINDOW), "the edit box is on the window colour");
  const COLORREF light = ((RGB(255, 255, 255) & 0xFEFEFE) >> 1) + ((face & 0xFEFEFE) >> 1);
  const COLORREF dark = ((face & 0xFEFEFE) >> 1);
  RECT pr;
  GetClientRect(panelHwnd, &pr);
  Check(PixelOf(panelHwnd, 0, 0) == face && PixelOf(panelHwnd, 1, 1) == light &&
            PixelOf(panelHwnd, pr.right - 2, pr.bottom - 2) == dark && PixelOf(panelHwnd, 2, 2) == face,
        "panel: 1 pixel border, raised inner bevel light " + Hex(PixelOf(panelHwnd, 1, 1)) + " and dark " +
            Hex(PixelOf(panelHwnd, pr.right - 2, pr.bottom - 2)));
  Check(Near(PixelOf(imageHwnd, 30, 120), RGB(0, 0, 255), 40) && Near(PixelOf(imageHwnd, 330, 40), RGB(255, 255, 255), 20),
        "the picture is stretched over the control (" + Hex(PixelOf(imageHwnd, 30, 120)) + ", " +
            Hex(PixelOf(imageHwnd, 330, 40)) + ")");
  Check(PixelOf(imageHwnd, 379, 179) == RGB(0, 0, 0), "the picture's frame reaches the far corner");
  Check(PixelOf(missingHwnd, 50, 12) == RGB(0, 128, 0), "a missing picture is painted in the control's colour");
  // The flat box's own colour reaches its outermost pixels; the default one
  // has the dark outer ring of the client edge there.
  const COLORREF window = GetSysColor(COLOR_WINDOW);
  RECT flatClient;
  GetClientRect(flatHwnd, &flatClient);
  Check(flatClient.right == 60 && flatClient.bottom == 24 && WindowPixelOf(flatHwnd, 0, 0) == window &&
            WindowPixelOf(flatHwnd, 59, 23) == window,
        "a flat edit box has no edge: its colour reaches its corners (" + Hex(WindowPixelOf(flatHwnd, 0, 0)) + ", " +
            Hex(WindowPixelOf(flatHwnd, 59, 23)) + ")");
  Check(WindowPixelOf(defaultEdgeHwnd, 20, 0) != window && WindowPixelOf(defaultEdgeHwnd, 20, 0) != face,
        "an edit box with the default edge has the client edge (" + Hex(WindowPixelOf(defaultEdgeHwnd, 20, 0)) + ")");

  // ---- timers through the loop ----
  auto& loop = platform::Loop();
  int ticks = 0;
  auto timer = loop.NewTimer([&ticks] { ++ticks; });
  const std::int64_t started = loop.NowMs();
  timer->Start(50);
  PumpUntil(3000, [&ticks] { return ticks >= 3; });
  timer->Stop();
  const int stoppedAt = ticks;
  Pump(300);
  Check(stoppedAt >= 3 && ticks == stoppedAt && !timer->IsRunning(),
        "a 50 ms timer ticked " + std::to_string(stoppedAt) + " times in " + std::to_string(loop.NowMs() - started) +
            " ms and stops on Stop");
  std::unique_ptr<platform::WindowTimer> selfEnding;
  int selfTicks = 0;
  selfEnding = loop.NewTimer([&] {
    ++selfTicks;
    selfEnding.reset();
  });
  selfEnding->Start(20);
  Pump(300);
  Check(selfTicks == 1 && !selfEnding, "a timer may destroy itself from its own tick");
  auto quitter = loop.NewTimer([&loop] { loop.Quit(); });
  quitter->Start(30);
  const std::int64_t runStart = loop.NowMs();
  loop.Run();
  Check(loop.NowMs() - runStart < 2000, "Quit from a tick ends Run");
  quitter->Stop();

  // ---- tooltips ----
  HWND tips = FindThreadWindow(TOOLTIPS_CLASSW, mainHwnd);
  Check(tips != nullptr, "the main window has a tooltip window");
  if (tips) {
    LOGFONTW tf{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(tips, WM_GETFONT, 0, 0)), sizeof(tf), &tf);
    const LONG_PTR ts = GetWindowLongPtrW(tips, GWL_STYLE);
    Check(SendMessageW(tips, TTM_GETTOOLCOUNT, 0, 0) == 2, "one tool per control with a hint");
    Check(SendMessageW(tips, TTM_GETDELAYTIME, TTDT_INITIAL, 0) == 500 &&
              SendMessageW(tips, TTM_GETDELAYTIME, TTDT_AUTOPOP, 0) == 5000,
          "tooltips wait 500 ms and stay 5000 ms");
    Check((ts & TTS_ALWAYSTIP) && !(ts & TTS_BALLOON), "plain tooltips, also for an inactive window");
    Check(lstrcmpW(tf.lfFaceName, L"Tahoma") == 0 && tf.lfHeight == platform::FontPixelHeight(8, dpi), "tooltip font Tahoma 8 pt");
  }

  // ---- the message box runs its own loop; a window timer closes it ----
  std::wstring boxTitle, boxText;
  auto closer = loop.NewTimer([&] {
    HWND box = FindThreadWindow(L"#32770", nullptr);
    if (!box) return;
    boxTitle = TextOf(box);
    boxText = TextOf(GetDlgItem(box, 0xFFFF));
    PostMessageW(box, WM_COMMAND, IDOK, 0);
  });
  closer->Start(200);
  ui.ShowMessage(core::Text("Сделано в SchemeKit."), "SchemeKit Info");
  closer->Stop();
  Check(boxTitle == L"SchemeKit Info" && boxText == L"Сделано в SchemeKit.",
        "the message box shows its text and title, and its own loop runs the window timers");

  if (show) {
    // Left on screen: the Linux side takes a screenshot, points the mouse at
    // a label for its tooltip, clicks a button, types into an edit box and
    // closes the window.
    lit = true;
    lamp->Invalidate();
    edit->SetText("6");
    switchButton->onClick = [&] { std::printf("clicked %s\n", core::Cp1251ToUtf8(switchButton->GetText()).c_str()); std::fflush(stdout); };
    edit2->onChange = [](const std::string& t) { std::printf("changed %s\n", core::Cp1251ToUtf8(t).c_str()); std::fflush(stdout); };
    mainWindow->onCloseRequest = [&] {
      std::printf("close requested\n");
      std::fflush(stdout);
      loop.Quit();
    };
    auto giveUp = loop.NewTimer([&loop] { loop.Quit(); });
    giveUp->Start(60000);
    // What the Linux side waits for before its next step: the tooltip on
    // screen (said once), and each move of the focus.
    bool tipShown = false;
    HWND focus = nullptr;
    auto watcher = loop.NewTimer([&] {
      if (!tipShown && tips && IsWindowVisible(tips)) {
        tipShown = true;
        std::printf("tooltip shown\n");
      }
      if (GetFocus() != focus) {
        focus = GetFocus();
        std::printf("focus %s\n", focus == edit2Hwnd ? "duration" : focus == switchHwnd ? "switch" : "elsewhere");
      }
      std::fflush(stdout);
    });
    watcher->Start(20);
    mainWindow->Activate();
    PrintCentre("switch", switchHwnd);
    PrintCentre("duration", edit2Hwnd);
    PrintCentre("label", NativeHandle(*label2));
    std::printf("ready\n");
    std::fflush(stdout);
    loop.Run();
  }

  refLabel.reset();
  missingImage.reset();
  image.reset();
  panel.reset();
  aboutWindow->Destroy();
  mainWindow->Destroy();
  Check(!IsWindow(mainHwnd) && !IsWindow(aboutWindowHwnd), "Destroy removes the windows");
  std::printf("%d checks failed\n", failures);
  return failures == 0 ? 0 : 1;
}
