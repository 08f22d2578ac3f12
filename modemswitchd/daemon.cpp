#include "modemswitchd/daemon.h"

#include <cmath>
#include <cstdio>

#include "core/cp1251.h"
#include "core/link.h"
#include "core/start_actions.h"
#include "platform/common/digits.h"

namespace modemswitchd {

namespace {

using platform::AllDigits;
using platform::headless::VisibleChange;

// The request polling's period and then some: port errors closer together
// than this are the tries of one pending request.
constexpr std::int64_t kRetrySpan = 2500;

// A text of the scheme (code page 1251) for the log: UTF-8, with control
// characters shown as "?" so that a settings file cannot write into the
// terminal or split a log line.
std::string Shown(const std::string& cp1251) {
  std::string text = core::Cp1251ToUtf8(cp1251);
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return text;
}

// Seconds as a person writes them: "5", "4,5" in Russian, "4.5" in English.
std::string Seconds(double s, bool russian) {
  char buffer[64];
  if (std::fabs(s) < 1e12 && s == std::floor(s)) {
    std::snprintf(buffer, sizeof buffer, "%.0f", s);
  } else {
    std::snprintf(buffer, sizeof buffer, "%.3f", s);
    std::string t = buffer;
    while (!t.empty() && t.back() == '0') t.pop_back();
    if (!t.empty() && t.back() == '.') t.pop_back();
    std::snprintf(buffer, sizeof buffer, "%s", t.c_str());
  }
  std::string text = buffer;
  if (russian)
    for (char& c : text)
      if (c == '.') c = ',';
  return text;
}

}  // namespace

PortReading ReadPort(const std::string& text) {
  return PortReading{core::TextToInteger(text), AllDigits(text)};
}

PulseReading ReadPulse(const std::string& text) {
  PulseReading r;
  r.seconds = core::TextToReal(text);
  const std::size_t point = text.find('.');
  r.plain = point == std::string::npos
                ? AllDigits(text)
                : AllDigits(text.substr(0, point)) && AllDigits(text.substr(point + 1));
  // The pulse watch arms unless the text is exactly "0"; it ends the pulse
  // at the first whole second k above the limit round(seconds - 2), and a
  // limit of 1000 or more is never passed.
  if (text == "0") {
    r.staysOn = true;
    return r;
  }
  const std::int32_t limit = core::RealToInteger(r.seconds - 2.0);
  if (limit >= 1000) {
    r.staysOn = true;
    return r;
  }
  const double k = limit < 1 ? 1.0 : static_cast<double>(limit) + 1.0;
  // "ATH1" goes out at the second 100 ms step, the watch is armed three steps
  // later, and "ATH" goes out two steps after the watch ends the pulse k
  // seconds after it was armed.
  r.onFor = k + 0.5;
  return r;
}

Daemon::Daemon(platform::headless::HeadlessUi& ui, const DaemonLog& log, DaemonSetup setup)
    : ui_(ui), log_(log), setup_(std::move(setup)) {
  scheme_ = std::make_unique<modemswitch::MainScheme>();
  ui_.onChange = [this](const VisibleChange& change) { OnChange(change); };
  // The scheme leaves these two hub outputs unlinked: RepeatHub fires Out0
  // just before it passes the end of a pulse on to Toggle, RecallHub fires
  // Out1 just after it has passed a request on. Linked to the log's notes,
  // they tell what caused the switching that follows and change nothing in
  // the scheme.
  scheme_->RepeatHub.Out[0] = core::To<&Daemon::NotePulseEnd>(*this);
  scheme_->RecallHub.Out[1] = core::To<&Daemon::NoteRequest>(*this);
  // The service presses "Сброс" itself after a port error (OnStatus), which
  // empties the status line: the error stays in the state file until a
  // switching succeeds, so that other programs see the fault while it lasts.
  scheme_->StateReport.SetErrorLifetime(modemswitch::LampStateReporter::ErrorLifetime::UntilSwitched);
  scheme_->onPortResult = [this](modemswitch::ComPort::Action action, bool worked, const platform::Status&) {
    if (action == modemswitch::ComPort::Action::Write && !worked) OnWriteFailed();
  };
  resetPress_ = platform::Loop().NewTimer([this] {
    resetPress_->Stop();
    PressReset();
  });
}

Daemon::~Daemon() {
  core::SetLinksLive(false);
  resetPress_.reset();
  scheme_.reset();  // elements in reverse creation order
  ui_.onChange = nullptr;
}

void Daemon::Start() {
  core::StartScheme();
  lit_ = scheme_->StateLamp.IsLit();
  log_.Line({"Запущен: рабочая папка {folder}, {settings}.", "Started: folder {folder}, {settings}."},
            {{"folder", setup_.folder}, {"settings", DescribeSettings()}});
  WarnAboutSettings();
}

void Daemon::ReadSettingsAgain() {
  // The path of the start: the settings elements read the file and put the
  // values into the edit boxes, which does not write the file back.
  core::FireLinkNull(core::To<&elements::IniValue::Read>(scheme_->PortSetting));
  core::FireLinkNull(core::To<&elements::IniValue::Read>(scheme_->DurationSetting));
  log_.Line({"Настройки прочитаны заново: {settings}. Новые значения действуют со следующего переключения.",
             "Settings read again: {settings}. The new values count from the next switching."},
            {{"settings", DescribeSettings()}});
  WarnAboutSettings();
}

void Daemon::Stop(const std::string& signalName) {
  log_.Line({"Работа завершена по сигналу {signal}.", "Stopped by {signal}."}, {{"signal", signalName}});
  // As a person closes the main window: OnClose, links inert, the loop ends.
  platform::Window& window = scheme_->MainWindow.NativeWindow();
  if (window.onCloseRequest) window.onCloseRequest();
}

std::string Daemon::PortText() const { return scheme_->PortEdit.Control().GetText(); }
std::string Daemon::PulseText() const { return scheme_->DurationEdit.Control().GetText(); }

std::string Daemon::DescribeSettings() const {
  const bool ru = log_.Russian();
  std::string port;
  const PortReading p = ReadPort(PortText());
  if (p.number > 0) {
    const PortLook look = setup_.lookAtPort ? setup_.lookAtPort(p.number) : PortLook{};
    port = log_.Say({"порт COM{n} ({device})", "port COM{n} ({device})"},
                    {{"n", std::to_string(p.number)}, {"device", look.device}});
  } else {
    port = log_.Say({"порт «{text}» (не номер)", "port \"{text}\" (no number)"}, {{"text", Shown(PortText())}});
  }
  std::string pulse;
  const PulseReading d = ReadPulse(PulseText());
  if (PulseText() == "0") {
    pulse = log_.Say({"импульс 0 (включено до выключения)", "pulse 0 (stays on until switched off)"});
  } else if (d.staysOn) {
    pulse = log_.Say({"импульс {text} с (слишком длинный и сам не закончится: включено до выключения)",
                      "pulse {text} s (too long to end by itself: stays on until switched off)"},
                     {{"text", Shown(PulseText())}});
  } else {
    pulse = log_.Say({"импульс {text} с (выключение примерно через {on} с)",
                      "pulse {text} s (switched off after about {on} s)"},
                     {{"text", Shown(PulseText())}, {"on", Seconds(d.onFor, ru)}});
  }
  return port + ", " + pulse;
}

void Daemon::WarnAboutSettings() const {
  const std::string portText = PortText();
  const PortReading p = ReadPort(portText);
  if (portText.empty()) {
    log_.Line({"Номер COM-порта не задан (ключ p1 в «com i dlit.ini»): каждое переключение будет "
               "заканчиваться ошибкой порта.",
               "No COM port number is set (key p1 in \"com i dlit.ini\"): every switching will end in a port "
               "error."});
  } else if (p.number <= 0) {
    log_.Line({"«{text}» не является номером COM-порта: каждое переключение будет заканчиваться ошибкой порта.",
               "The COM port number \"{text}\" names no port: every switching will end in a port error."},
              {{"text", Shown(portText)}});
  } else {
    if (!p.plain)
      log_.Line({"Номер COM-порта «{text}» содержит не только цифры: будет открываться порт COM{n}.",
                 "The COM port number \"{text}\" is not a plain number: port COM{n} is opened."},
                {{"text", Shown(portText)}, {"n", std::to_string(p.number)}});
    const PortLook look = setup_.lookAtPort ? setup_.lookAtPort(p.number) : PortLook{"", true};
    if (!look.exists)
      log_.Line({"Порт COM{n} — это {device}, но такого устройства (пока) нет: переключения не будут "
                 "выполняться, пока оно не появится.",
                 "Port COM{n} is {device}, which does not exist (yet): switchings fail until it appears."},
                {{"n", std::to_string(p.number)}, {"device", look.device}});
  }
  const std::string pulseText = PulseText();
  const PulseReading d = ReadPulse(pulseText);
  if (pulseText.empty()) {
    log_.Line({"Длительность импульса не задана (ключ p2 в «com i dlit.ini»): она будет прочитана как 0 с, "
               "и устройство будет выключаться само примерно через 1,5 с.",
               "No pulse duration is set (key p2 in \"com i dlit.ini\"): it reads as 0 s, and the device is "
               "switched off after about 1.5 s."});
  } else if (!d.plain) {
    log_.Line({"Длительность импульса «{text}» записана не только цифрами и точкой: программа прочитает её "
               "как {value} с.",
               "The pulse duration \"{text}\" is not a plain number of seconds: it reads as {value} s."},
              {{"text", Shown(pulseText)}, {"value", Seconds(d.seconds, log_.Russian())}});
  }
}

void Daemon::OnChange(const VisibleChange& change) {
  using What = VisibleChange::What;
  if (change.what == What::Repaint && change.control == &scheme_->StateLamp.Control()) {
    OnLamp();
  } else if (change.what == What::Text && change.control == &scheme_->StatusLabel.Control()) {
    OnStatus(change.text);
  } else if (change.what == What::Message) {
    log_.Line({"Сообщение «{title}»: {text}", "Message \"{title}\": {text}"},
              {{"title", Shown(change.previous)}, {"text", Shown(change.text)}});
  }
}

void Daemon::OnLamp() {
  const bool lit = scheme_->StateLamp.IsLit();
  if (lit == lit_) return;
  lit_ = lit;
  if (portFailing_) {
    portFailing_ = false;
    log_.Line({"Порт COM{n} снова работает.", "Port COM{n} works again."},
              {{"n", std::to_string(failingPort_)}});
  }
  const Cause cause = cause_;
  cause_ = Cause::None;
  if (cause == Cause::Request) {
    log_.Line(lit ? Text{"Включено по запросу (vr.ini).", "Switched on by a request (vr.ini)."}
                  : Text{"Выключено по запросу (vr.ini).", "Switched off by a request (vr.ini)."});
  } else if (cause == Cause::Pulse) {
    log_.Line(lit ? Text{"Включено по окончании импульса.", "Switched on at the end of the pulse."}
                  : Text{"Выключено по окончании импульса.", "Switched off at the end of the pulse."});
  } else {
    log_.Line(lit ? Text{"Включено.", "Switched on."} : Text{"Выключено.", "Switched off."});
  }
}

void Daemon::OnStatus(const std::string& text) {
  if (text.empty()) return;  // emptied: by the start, or by the press below, which says so itself
  // The error shows while the scheme is halted at its failed check; "Сброс"
  // is pressed once this chain has ended, as a person would after reading.
  resetPress_->Start(1);
  // A pending request tries again at every poll: while the tries go on, the
  // error has been said already.
  const std::int64_t now = platform::Loop().NowMs();
  const bool tryingOn = portFailing_ && now - lastFailureMs_ <= kRetrySpan;
  lastFailureMs_ = now;
  if (tryingOn) return;
  portFailing_ = true;
  failingPort_ = ReadPort(PortText()).number;
  std::string reason = PortFailure();
  if (reason.empty()) reason = log_.Say({"порт не открылся или в него ничего не записалось",
                                         "the port did not open or took nothing"});
  log_.Line({"Ошибка порта COM{n}: {reason}. Строка состояния: «{status}»",
             "Port error on COM{n}: {reason}. The status line reads: \"{status}\""},
            {{"n", std::to_string(failingPort_)}, {"reason", reason}, {"status", Shown(text)}});
  log_.Line({"Нажат «Сброс»: следующее переключение откроет порт заново; повторные попытки того же "
             "запроса в журнал не записываются.",
             "\"Сброс\" (reset) pressed: the next switching opens the port again; the further tries of the "
             "same request are not logged."});
}

std::string Daemon::PortFailure() const {
  const platform::Status& failure = scheme_->ModemPort().LastFailure();
  if (!failure.ok()) return failure.context() + ": " + log_.Cause(failure);
  return setup_.portFailure ? setup_.portFailure() : std::string();
}

void Daemon::OnWriteFailed() {
  // The on half checks its write and shows the failure in the status line
  // (OnStatus); the off half goes on to "off" whatever the write did.
  if (!scheme_->StateLamp.IsLit()) return;
  std::string reason = PortFailure();
  if (reason.empty()) reason = log_.Say({"причина неизвестна", "no cause known"});
  log_.Line({"Команда выключения не дошла до модема на COM{n}: {reason}. Лампа покажет «выключено», но "
             "устройство, возможно, осталось включённым.",
             "The command to switch off did not reach the modem on COM{n}: {reason}. The lamp shows off, but "
             "the device may still be on."},
            {{"n", std::to_string(ReadPort(PortText()).number)}, {"reason", reason}});
}

void Daemon::PressReset() { scheme_->ResetButton.Control().Click(); }

void Daemon::NotePulseEnd(core::Value&, std::uint16_t) { cause_ = Cause::Pulse; }
void Daemon::NoteRequest(core::Value&, std::uint16_t) { cause_ = Cause::Request; }

}  // namespace modemswitchd
