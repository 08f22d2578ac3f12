#pragma once
// The services the elements need of the system, each behind one small
// interface. A backend implements them (sim for tests, fltk + posix on Linux,
// win32 on Windows) and main() installs it once with Install(); the elements
// reach it through the accessors below and never see a backend.
//
// Every text that crosses these interfaces is code page 1251; a backend
// converts at its own edge. Method names avoid the Windows API's macro names
// (CreateWindow, MessageBox, GetProfileString, ...), so a Win32 backend can
// include <windows.h> next to this header.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/status.h"

namespace platform {

// ---- geometry, colours, fonts ------------------------------------------

// 0x00BBGGRR, or 0xFF000000 + n for system colour n.
using Color = std::uint32_t;
constexpr Color Rgb(int r, int g, int b) {
  return static_cast<Color>(r) | (static_cast<Color>(g) << 8) | (static_cast<Color>(b) << 16);
}
constexpr Color SystemColor(int n) { return 0xFF000000u + static_cast<Color>(n); }
constexpr bool IsSystemColor(Color c) { return (c & 0xFF000000u) == 0xFF000000u; }
constexpr Color kButtonFace = SystemColor(15);
constexpr Color kWindowBackground = SystemColor(5);
constexpr Color kBlack = Rgb(0, 0, 0);
constexpr Color kWhite = Rgb(255, 255, 255);

struct Rect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

enum FontStyleBits : int { kBold = 1, kItalic = 2, kUnderline = 4, kStrikeOut = 8 };

struct FontSpec {
  std::string FontName = "MS Sans Serif";
  int FontSize = 8;  // points
  int FontStyle = 0;
  Color FontColor = kBlack;
  int FontCharset = 1;  // 1 default, 204 Cyrillic
  friend bool operator==(const FontSpec&, const FontSpec&) = default;
};

// A size in points as a pixel height: -(size * dpi + 36) / 72, truncated.
constexpr int FontPixelHeight(int points, int verticalDpi) { return -(points * verticalDpi + 36) / 72; }

// ---- drawing ---------------------------------------------------------------

// The surface of an owner-drawn control, in its client coordinates.
class Canvas {
 public:
  virtual ~Canvas() = default;
  virtual void FillRect(const Rect& r, Color fill) = 0;
  // Fills the ellipse inscribed in r (no outline).
  virtual void FillEllipse(const Rect& r, Color fill) = 0;
  // The arc of the ellipse inscribed in r, counter-clockwise from the ray
  // towards (x1, y1) to the ray towards (x2, y2), as GDI's Arc draws it.
  virtual void Arc(const Rect& r, int x1, int y1, int x2, int y2, Color pen, int penWidth) = 0;
  virtual void Line(int x1, int y1, int x2, int y2, Color pen, int penWidth) = 0;
};

// ---- windows and controls --------------------------------------------------

enum class ControlKind { Button, Edit, Label, Lamp, Image, Panel };

// The numbers are those of the element settings they come from. No
// enumerator is called None: X11 makes that word a macro.

// The border a control draws around itself.
enum class Edge {
  Sunken = 0,   // the two-pixel sunken 3-D edge
  Flat = 1,     // no edge: the control's content reaches its border
  Default = 2,  // what the kind has by default: sunken for an edit box, none for the others
};

// Where an edit box puts its text.
enum class TextAlignment { Left = 0, Right = 1, Centre = 2 };

// One bevel of a panel's frame.
enum class Bevel { Off = 0, Lowered = 1, Raised = 2 };

// The window border around a panel, outside its bevels.
enum class FrameStyle {
  Plain = 0,     // no window border
  Bordered = 1,  // a single-line border with the sunken client edge inside it
};

// The frame and title bar of a top-level window.
enum class BorderStyle {
  Borderless = 0,          // no caption, no frame
  Single = 1,              // title bar with minimize box, fixed frame
  Sizeable = 2,            // title bar, sizeable frame, minimize and maximize boxes
  Fixed = 3,               // title bar only, fixed frame
  ToolWindow = 4,          // title bar of a tool window, fixed frame
  SizeableToolWindow = 5,  // title bar of a tool window, sizeable frame
  Dialog = 6,              // dialog-modal frame
  SizeableToolPopup = 7,   // sizeable frame of a tool window, no title bar
  ClientEdgeDialog = 8,    // client edge and dialog-modal frame
  SizeableClientEdge = 9,  // sizeable frame with client edge
};

// How a top-level window is shown the first time.
enum class WindowState { Normal = 0, Minimized = 1, Maximized = 2 };

struct ControlSpec {
  ControlKind kind = ControlKind::Label;
  Rect rect;
  std::string text;  // caption, initial edit text, panel caption
  FontSpec font;
  Color color = kButtonFace;  // background
  bool visible = true;
  bool enabled = true;
  Edge edge = Edge::Flat;
  std::string hint;  // tooltip; empty: none
  // Edit
  TextAlignment alignment = TextAlignment::Left;
  bool password = false;
  bool readOnly = false;
  // Button
  bool isDefault = false;
  // Image
  std::string bitmapResource;
  bool stretch = true;
  bool smoothStretch = true;
  // Panel
  Bevel bevelOuter = Bevel::Off;
  Bevel bevelInner = Bevel::Off;
  int bevelWidth = 1;
  int borderWidth = 0;
  FrameStyle frameStyle = FrameStyle::Plain;
};

class Window;

// A native control. The user's actions come in through the public functions
// Click() and UserEdit(), the same path for the toolkit and for tests.
class Control {
 public:
  virtual ~Control() = default;

  virtual void SetText(const std::string& text) = 0;  // an edit box keeps its caret
  virtual std::string GetText() const = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual bool IsVisible() const = 0;
  virtual bool IsEnabled() const = 0;
  virtual void Invalidate() = 0;  // repaint an owner-drawn control

  // A click by mouse or keyboard: fires onClick when the control is enabled.
  void Click() {
    if (IsEnabled() && onClick) onClick();
  }
  // The user changed an edit box's text: store it, then report the whole text.
  void UserEdit(const std::string& text) {
    SetText(text);
    if (onChange) onChange(text);
  }

  std::function<void()> onClick;
  std::function<void(const std::string&)> onChange;
  std::function<void(Canvas&, const Rect& client)> onPaint;  // owner-drawn controls
};

struct WindowSpec {
  Rect rect;  // screen position, outer size (clientSizing false)
  std::string caption;
  Color color = kButtonFace;
  FontSpec font;
  BorderStyle borderStyle = BorderStyle::Sizeable;
  std::string iconResource;  // empty or not found: the owner's icon
  bool noTaskbarButton = false;
  bool dragAnywhere = false;
  int alphaBlend = 255;
  WindowState windowState = WindowState::Normal;
  bool clientSizing = false;
  Window* owner = nullptr;  // a secondary window is owned by the main window
};

class Window : public Control {
 public:
  // Shows the window and brings it to the foreground.
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual void Activate() = 0;
  // Tab / Shift+Tab and the arrow keys move the focus between the buttons
  // and edit boxes, in creation order.
  virtual void EnableFocusNavigation() = 0;
  // The window is gone for good (its children were destroyed before).
  virtual void Destroy() = 0;

  // The user asks to close (close box, system menu, Alt+F4). The element
  // decides what happens; the backend does nothing by itself.
  std::function<void()> onCloseRequest;
  std::function<void()> onActivate;
  std::function<void()> onDeactivate;
};

class Ui {
 public:
  virtual ~Ui() = default;
  // Common controls and the tooltip manager (500 ms before showing, 5000 ms
  // visible, shown also for an inactive window).
  virtual void Initialise() = 0;
  virtual std::unique_ptr<Window> NewWindow(const WindowSpec& desc) = 0;
  // A child control of a window or a panel.
  virtual std::unique_ptr<Control> NewControl(Control& parent, const ControlSpec& desc) = 0;
  // A modal message box with an OK button and no owner window; a nested
  // message loop runs until it is dismissed.
  virtual void ShowMessage(const std::string& text, const std::string& title) = 0;
  // The window that has the keyboard focus now, or null.
  virtual Window* ActiveWindow() = 0;
};

// ---- message loop and window timers ---------------------------------------

class WindowTimer {
 public:
  virtual ~WindowTimer() = default;
  // Ticks every periodMs from now, drift-free: each tick is due one period
  // after the previous due time. Restarts the phase when running already.
  virtual void Start(int periodMs) = 0;
  virtual void Stop() = 0;
  virtual bool IsRunning() const = 0;
};

// A watch on one file, kept for as long as the object lives (see
// EventLoop::WatchFile). Destroying it ends the watch: no call comes after.
class FileWatch {
 public:
  virtual ~FileWatch() = default;
};

class EventLoop {
 public:
  virtual ~EventLoop() = default;
  // Waits for and dispatches messages until Quit().
  virtual void Run() = 0;
  virtual void Quit() = 0;
  // A window timer whose ticks arrive through the loop, on the one thread.
  virtual std::unique_ptr<WindowTimer> NewTimer(std::function<void()> onTick) = 0;
  // Milliseconds of the loop's clock.
  virtual std::int64_t NowMs() const = 0;

  // Watches the file `name` in `folder` (which ends in the path separator):
  // onChange runs through the loop, on the one thread, like a timer's tick,
  // soon after the file was created, written, replaced by a rename or
  // removed. It is a hint to look, not a count of changes: one change may
  // give several calls (a writer that truncates and then writes, a change
  // to another file of the folder), a burst of changes may give one, and a
  // folder whose changes the system does not report (a network share) gives
  // none. So a caller keeps its own periodic look and does the same thing
  // on either. Returns null when this loop or this folder reports no
  // changes; the default has none. A loop that waits on file descriptors
  // needs nothing more than an inotify descriptor per watch.
  virtual std::unique_ptr<FileWatch> WatchFile(const std::string& folder, const std::string& name,
                                               std::function<void()> onChange) {
    (void)folder;
    (void)name;
    (void)onChange;
    return nullptr;
  }
};

// ---- serial ports ------------------------------------------------------------

struct CommTimeouts {
  std::uint32_t ReadIntervalTimeout = 0;
  std::uint32_t ReadTotalTimeoutMultiplier = 0;
  std::uint32_t ReadTotalTimeoutConstant = 0;
  std::uint32_t WriteTotalTimeoutMultiplier = 0;
  std::uint32_t WriteTotalTimeoutConstant = 0;
  friend bool operator==(const CommTimeouts&, const CommTimeouts&) = default;
};

// An open port. Destroying it closes the port. The calls follow the Windows
// serial functions one to one, so a Win32 backend passes their arguments on
// unchanged.
class SerialHandle {
 public:
  virtual ~SerialHandle() = default;
  // Reads the driver's line settings into the handle's control block.
  virtual bool GetState() = 0;
  // Applies a settings text such as "baud=2400 parity=N data=8 stop=1 octs=off"
  // to the control block, as BuildCommDCBA does.
  virtual bool BuildState(const std::string& settings) = 0;
  // Makes the control block the port's line settings.
  virtual bool SetState() = 0;
  virtual bool SetTimeouts(const CommTimeouts& timeouts) = 0;
  // One synchronous write; false when the write call fails. written is the
  // count the system reports.
  virtual bool Write(const std::string& bytes, std::uint32_t& written) = 0;
  // Why the last call that returned false failed: the system's cause with the
  // call and the device (success when none failed, or when the backend
  // cannot tell).
  virtual Status LastError() const { return Status::Ok(); }
};

class SerialPorts {
 public:
  virtual ~SerialPorts() = default;
  // Opens a device such as "\\.\Com6" exclusively for reading and writing;
  // null when it does not exist, is held by someone else or is refused.
  virtual std::unique_ptr<SerialHandle> Open(const std::string& deviceName) = 0;
  // Why the last Open returned null (success after one that did not).
  virtual Status LastError() const { return Status::Ok(); }
};

// ---- INI (profile) files and folders -----------------------------------------

class Profiles {
 public:
  virtual ~Profiles() = default;
  // Folders, each ending in the path separator. The files folder is where
  // the program keeps its own files and where a bare file name resolves:
  // next to the program, or in the packaged Linux build the user's
  // configuration folder (~/.config/modemswitch/).
  virtual std::string FilesFolder() = 0;
  virtual std::string WindowsFolder() = 0;
  virtual std::string TempFolder() = 0;
  virtual std::string SystemFolder() = 0;
  // As GetPrivateProfileStringA with a buffer of bufferSize bytes: at most
  // bufferSize - 1 characters; def when the file, section or key is missing.
  virtual std::string ReadString(const std::string& section, const std::string& key,
                                 const std::string& def, std::size_t bufferSize,
                                 const std::string& file) = 0;
  // As GetPrivateProfileIntA.
  virtual int ReadInt(const std::string& section, const std::string& key, int def,
                      const std::string& file) = 0;
  // As WritePrivateProfileStringA; a null value deletes the key. A write
  // that fails leaves the file as it was and returns the system's cause; a
  // caller that goes on anyway says so with IgnoreError().
  virtual Status WriteString(const std::string& section, const std::string& key,
                             const std::string* value, const std::string& file) = 0;
};

// ---- system restart -------------------------------------------------------

class Restart {
 public:
  virtual ~Restart() = default;
  // Enables or disables a right of this process ("SeShutdownPrivilege");
  // true when the adjustment succeeded.
  virtual bool SetPrivilegeState(const std::string& privilege, bool on) = 0;
  // Asks the system to end the session: flags as ExitWindowsEx takes them
  // (2 reboot, 4 force). The result is not looked at.
  virtual void RequestRestart(unsigned flags) = 0;
};

// ---- the lamp state for other programs ------------------------------------

// Publishes what the lamp shows, for other programs (the file and its rules:
// platform/lamp_state.h). The backend holds the published state for the
// process's life, so a reader can tell a running program from a stopped one.
class LampStatePublisher {
 public:
  virtual ~LampStatePublisher() = default;
  // Now as local time with its UTC offset: "2026-12-16T18:30:05+03:00".
  virtual std::string LocalTimeNow() = 0;
  // Replaces the published state: the lamp, since when, and the status
  // line's error in UTF-8 ("" for none). Returns at once: it never waits
  // for anything but the write itself.
  virtual Status Publish(bool on, const std::string& since, const std::string& error) = 0;
  // Tells the user's log about a failure (standard error, which the journal
  // keeps, on Linux; the debugger output on Windows).
  virtual void Report(const std::string& message) = 0;
};

// ---- the installed backend ------------------------------------------------

struct Services {
  EventLoop* loop = nullptr;
  Ui* ui = nullptr;
  SerialPorts* serial = nullptr;
  Profiles* profiles = nullptr;
  Restart* restart = nullptr;
  LampStatePublisher* lampState = nullptr;  // null: nothing is published
};

void Install(const Services& services);
const Services& Installed();

EventLoop& Loop();
Ui& Gui();
SerialPorts& Serial();
Profiles& Files();
Restart& System();

}  // namespace platform
