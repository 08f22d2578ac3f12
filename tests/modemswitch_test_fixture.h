#pragma once
// The whole modemswitch program on the deterministic platform: the main
// scheme built with inert links, started as the entry starts it, and helpers
// to see what a user and the modem see.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/cp1251.h"
#include "core/start_actions.h"
#include "modemswitch/about_scheme.h"
#include "modemswitch/main_scheme.h"
#include "modemswitch/pulse_watch_scheme.h"
#include "modemswitch/request_poller_scheme.h"
#include "modemswitch/sequencer_scheme.h"
#include "platform/sim/sim_platform.h"

class ModemSwitchTest : public ::testing::Test {
 protected:
  platform::sim::SimPlatform sim;
  std::unique_ptr<modemswitch::MainScheme> app;

  // Builds and starts the program; the settings file may be given first.
  void Start() {
    app = std::make_unique<modemswitch::MainScheme>();
    core::StartScheme();
  }
  // Starts with the two fields as a user typed them before.
  void StartWith(const std::string& port, const std::string& duration) {
    sim.WriteFile("com i dlit.ini", "[params]\r\np1=" + port + "\r\np2=" + duration + "\r\n");
    Start();
  }

  platform::sim::SimNode& Ctl(elements::VisualElement& e) { return platform::sim::SimUi::Of(e.Control()); }
  platform::sim::SimWindow& MainWin() { return platform::sim::SimUi::Of(app->MainWindow.NativeWindow()); }
  modemswitch::SequencerScheme& Sequencer() {
    return *static_cast<modemswitch::SequencerScheme*>(app->ModemSequencer.Scheme());
  }
  modemswitch::PulseWatchScheme& Watch() {
    return *static_cast<modemswitch::PulseWatchScheme*>(Sequencer().PulseWatch.Scheme());
  }
  modemswitch::AboutScheme& About() { return *static_cast<modemswitch::AboutScheme*>(app->AboutWindow.Scheme()); }
  platform::sim::SimWindow& AboutWin() { return platform::sim::SimUi::Of(About().AboutForm.NativeWindow()); }

  void ClickSwitch() { Ctl(app->SwitchButton).Click(); }
  void ClickReset() { Ctl(app->ResetButton).Click(); }
  void Advance(std::int64_t ms) { sim.loop.Advance(ms); }
  void AdvanceTo(std::int64_t ms) { sim.loop.AdvanceTo(ms); }
  std::int64_t Now() const { return sim.loop.NowMs(); }

  std::string Caption() { return core::Cp1251ToUtf8(Ctl(app->SwitchButton).Text()); }
  bool LampLit() const { return app->StateLamp.IsLit(); }
  std::string Status() { return core::Cp1251ToUtf8(Ctl(app->StatusLabel).Text()); }

  // "time bytes" for every write to the modem.
  std::vector<std::string> Writes() const {
    std::vector<std::string> r;
    for (const auto& w : sim.serial.Writes()) r.push_back(std::to_string(w.timeMs) + " " + Escape(w.bytes));
    return r;
  }
  static std::string Escape(const std::string& bytes) {
    std::string r;
    for (char c : bytes) r += c == '\r' ? std::string("\\r") : std::string(1, c);
    return r;
  }
  std::int64_t StepCount() { return core::ValueToInteger(core::PullValue(core::To<&elements::Counter::Current>(Sequencer().StepCounter))); }

  static constexpr const char* kPortError =
      "COM-порт указан неверно. Нажмите \"Сброс\" и введите другой порт.";
};
