#pragma once
// modemswitchd's logic on whatever platform is installed: the very same
// MainScheme as the window program, built on controls held in memory
// (platform/headless/headless_ui.h), and what the service does in place of
// a person at the window:
//
//  - it logs what the window would show: each switching, with its cause (a
//    request through vr.ini or the end of a pulse), and the port error of the
//    status line;
//  - after a port error it presses the in-memory "Сброс" at once, as the
//    status line asks a person to, so that the next switching opens the port
//    anew: a USB adapter plugged in after the start works from the next
//    request on. A request that stays pending is tried again each second, as
//    the scheme does; the error is logged once while the tries go on, and
//    again for a later switching that fails anew;
//  - SIGHUP reads "com i dlit.ini" again through the scheme's own settings
//    elements, which put the values into the edit boxes without writing the
//    file back; a value that cannot be used is logged with the reason;
//  - SIGTERM and SIGINT close the main window as a person would, and the
//    program ends as the window program does.

#include <functional>
#include <memory>
#include <string>

#include "core/value.h"
#include "modemswitch/main_scheme.h"
#include "modemswitchd/daemon_log.h"
#include "platform/headless/headless_ui.h"

namespace modemswitchd {

// Where COM n leads, for the log.
struct PortLook {
  std::string device;  // the file that COM n opens
  bool exists = false;
};

struct DaemonSetup {
  std::string folder;  // the files folder, for the log
  std::function<PortLook(int number)> lookAtPort;
  // Why the last switching found the port unusable, when the port itself
  // gives no cause ("" when not known).
  std::function<std::string()> portFailure;
};

// What a port field text means to the scheme.
struct PortReading {
  int number = 0;      // the port the scheme opens; 0 or less opens none
  bool plain = false;  // the text is a plain number: digits only
};
PortReading ReadPort(const std::string& text);

// What a pulse duration text means to the scheme.
struct PulseReading {
  bool staysOn = false;  // "0", or so long that the pulse never ends by itself
  double seconds = 0;    // the text as the scheme reads it
  double onFor = 0;      // seconds from "ATH1" to "ATH" when it ends by itself
  bool plain = false;    // the text is a plain number: digits, one optional point
};
PulseReading ReadPulse(const std::string& text);

class Daemon {
 public:
  // Builds the scheme (links inert) on the installed platform, whose Ui is ui.
  Daemon(platform::headless::HeadlessUi& ui, const DaemonLog& log, DaemonSetup setup);
  // Links inert, the scheme destroyed in reverse creation order.
  ~Daemon();
  Daemon(const Daemon&) = delete;
  Daemon& operator=(const Daemon&) = delete;

  // Links live, the start actions (the settings are read, the polling
  // starts), then the start line of the log.
  void Start();
  // SIGHUP.
  void ReadSettingsAgain();
  // SIGTERM, SIGINT: the main window's close path; the loop then ends.
  void Stop(const std::string& signalName);

  modemswitch::MainScheme& Scheme() { return *scheme_; }

 private:
  enum class Cause { None, Request, Pulse };

  void OnChange(const platform::headless::VisibleChange& change);
  void OnLamp();
  void OnStatus(const std::string& text);
  // A write to the modem failed: logged when it was the off half's.
  void OnWriteFailed();
  // Why the port failed last, for the log ("" when not known).
  std::string PortFailure() const;
  void PressReset();
  // The taps on the two hub outputs the scheme leaves unlinked.
  void NotePulseEnd(core::Value& value, std::uint16_t index);
  void NoteRequest(core::Value& value, std::uint16_t index);

  std::string PortText() const;
  std::string PulseText() const;
  std::string DescribeSettings() const;
  void WarnAboutSettings() const;

  platform::headless::HeadlessUi& ui_;
  const DaemonLog& log_;
  DaemonSetup setup_;
  std::unique_ptr<modemswitch::MainScheme> scheme_;
  std::unique_ptr<platform::WindowTimer> resetPress_;
  Cause cause_ = Cause::None;
  bool lit_ = false;
  bool portFailing_ = false;
  int failingPort_ = 0;
  std::int64_t lastFailureMs_ = 0;
};

}  // namespace modemswitchd
