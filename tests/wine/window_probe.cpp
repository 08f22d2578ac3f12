// Looks at the windows of other programs in the same Wine session, for the
// end-to-end tests of the two programs: where a window and its client area
// are on the screen and the controls in it with their texts. Reads one
// command a line from standard input and answers on standard output (texts
// in UTF-8), so one process serves a whole test:
//   list        every visible top-level window and its child controls,
//               then the foreground window, then "end"
//   refuse-end-session
//               a window of the probe's own answers every query of the
//               session's end with "no", so that a restart request made
//               in this session ends nobody's program
//   quit
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>

namespace {

std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string out(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// Line breaks inside a text would break the one-line answers.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\r') c = '|';
    if (c == '\n') c = '|';
  }
  return text;
}

// WM_GETTEXT reaches an edit box's own buffer, which the window's stored
// name does not follow; a window that does not answer gives its name.
std::string TextOf(HWND hwnd) {
  wchar_t buf[1024];
  DWORD_PTR n = 0;
  if (!SendMessageTimeoutW(hwnd, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG, 1000, &n)) {
    n = static_cast<DWORD_PTR>(std::max(0, InternalGetWindowText(hwnd, buf, 1024)));
  }
  return OneLine(Utf8(std::wstring(buf, std::min<DWORD_PTR>(n, 1023))));
}

std::string ClassOf(HWND hwnd) {
  wchar_t buf[256];
  const int n = GetClassNameW(hwnd, buf, 256);
  return Utf8(std::wstring(buf, n > 0 ? n : 0));
}

unsigned long long Id(HWND hwnd) { return reinterpret_cast<std::uintptr_t>(hwnd); }

BOOL CALLBACK ListChild(HWND child, LPARAM lp) {
  HWND top = reinterpret_cast<HWND>(lp);
  RECT r;
  GetWindowRect(child, &r);
  POINT origin{0, 0};
  ClientToScreen(top, &origin);
  std::printf("child %llx parent %llx class %s visible %d rect %ld %ld %ld %ld text %s\n", Id(child),
              Id(GetParent(child)), ClassOf(child).c_str(), IsWindowVisible(child) ? 1 : 0, r.left - origin.x,
              r.top - origin.y, r.right - r.left, r.bottom - r.top, TextOf(child).c_str());
  return TRUE;
}

BOOL CALLBACK ListTop(HWND hwnd, LPARAM) {
  if (!IsWindowVisible(hwnd)) return TRUE;
  RECT r, client;
  GetWindowRect(hwnd, &r);
  GetClientRect(hwnd, &client);
  POINT origin{0, 0};
  ClientToScreen(hwnd, &origin);
  std::printf("window %llx owner %llx class %s rect %ld %ld %ld %ld client %ld %ld %ld %ld style %lx title %s\n",
              Id(hwnd), Id(GetWindow(hwnd, GW_OWNER)), ClassOf(hwnd).c_str(), r.left, r.top, r.right - r.left,
              r.bottom - r.top, origin.x, origin.y, client.right, client.bottom,
              static_cast<unsigned long>(GetWindowLongW(hwnd, GWL_STYLE)), TextOf(hwnd).c_str());
  EnumChildWindows(hwnd, ListChild, reinterpret_cast<LPARAM>(hwnd));
  return TRUE;
}

LRESULT CALLBACK RefusingProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_QUERYENDSESSION) {
    std::printf("end of session refused\n");
    std::fflush(stdout);
    return FALSE;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

DWORD WINAPI RefusingThread(LPVOID ready) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = RefusingProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"ProbeRefusesEndOfSession";
  RegisterClassW(&wc);
  CreateWindowExW(WS_EX_TOOLWINDOW, wc.lpszClassName, L"probe", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, wc.hInstance,
                  nullptr);
  SetEvent(static_cast<HANDLE>(ready));
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  return 0;
}

}  // namespace

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line == "quit") break;
    if (line == "list") {
      EnumWindows(ListTop, 0);
      std::printf("foreground %llx\n", Id(GetForegroundWindow()));
    } else if (line == "refuse-end-session") {
      HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
      CloseHandle(CreateThread(nullptr, 0, RefusingThread, ready, 0, nullptr));
      WaitForSingleObject(ready, 5000);
      CloseHandle(ready);
    } else {
      std::printf("unknown command %s\n", line.c_str());
    }
    std::printf("end\n");
    std::fflush(stdout);
  }
  return 0;
}
