#pragma once
// The whole modemswitch program kept running for a long stretch of virtual
// time on the deterministic platform, with every switching checked as it
// happens: the modem writes at their virtual times, the display after each
// report, the request file acknowledged, and between switchings the live
// timers, serial handles and controls unchanged and only the request polling
// running.
//
// Two kinds of traffic, on one program instance:
// - polling: with a duration of "0" (on until switched off), the outside
//   writes a request into "vr.ini" every few virtual minutes; each request
//   toggles once (on, off, on, ...) and is deleted;
// - cycles: with a duration of "1" or "2", a click on the switch button or a
//   request starts a pulse that switches off by itself 1.5 s later.
//
// The expected times follow the step engine: a Toggle starts the 100 ms step
// timer, and the step counter (0..10, wrapping) says where the cycle is. From
// the fresh counter (0) "ATH1\r" goes at +200 ms and SwitchedOn at +400; from
// the halt after switching off (9) the ticks 10 and 0 come first, so +400 and
// +600. Switching off from the halt after switching on (5): "ATH\r" at +200,
// SwitchedOff at +300. The pulse watch is armed one tick after SwitchedOn and
// its first second ends a pulse of "1" or "2".
//
// Failures are collected as text, never thrown, so a caller sees them all.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/cp1251.h"
#include "core/start_actions.h"
#include "modemswitch/main_scheme.h"
#include "platform/sim/sim_platform.h"

namespace bench {

// What is alive on the platform at a moment.
struct LiveCounts {
  int timers = 0;
  int runningTimers = 0;
  int serialHandles = 0;
  int controls = 0;
  bool operator==(const LiveCounts&) const = default;
  std::string Text() const {
    return "timers " + std::to_string(timers) + ", running " + std::to_string(runningTimers) + ", serial handles " +
           std::to_string(serialHandles) + ", controls " + std::to_string(controls);
  }
};

class LongRun {
 public:
  static constexpr int kPort = 6;
  static constexpr std::int64_t kPollMs = 1000;
  static constexpr std::int64_t kPulseOffHookMs = 1500;
  static constexpr std::size_t kKeptFailures = 20;

  // The program starts at once, with port 6 present and "0" as the duration.
  LongRun() {
    sim.serial.AddPort(kPort);
    sim.WriteFile("com i dlit.ini", "[params]\r\np1=" + std::to_string(kPort) + "\r\np2=0\r\n");
    app = std::make_unique<modemswitch::MainScheme>();
    core::StartScheme();
    pollPhase_ = sim.loop.NowMs() % kPollMs;
    CheckDisplay("after start-up");
  }
  ~LongRun() { app.reset(); }  // before the platform goes
  LongRun(const LongRun&) = delete;
  LongRun& operator=(const LongRun&) = delete;

  // Requests every requestEveryMs for the given stretch of virtual time
  // (duration "0": each request toggles once). Returns the requests handled.
  std::int64_t Poll(std::int64_t virtualMs, std::int64_t requestEveryMs) {
    chunkReference_.reset();
    SetDuration("0");
    const std::int64_t base = sim.loop.NowMs();
    const std::int64_t end = base + virtualMs;
    std::int64_t handled = 0;
    for (std::int64_t k = 0; !Stopped(); ++k) {
      // Spread the writes over the second so every phase against the poll
      // comes up.
      const std::int64_t writeAt = base + k * requestEveryMs + (requests_ * 389) % kPollMs;
      if (writeAt + 2 * kPollMs > end) break;
      const std::string label = "request " + std::to_string(requests_);
      IdleUntil(writeAt, "before " + label);
      if (handled > 0) Boundary("before " + label);
      Request(requests_ % 2 ? "7" : "1", label);
      ++requests_;
      ++handled;
      KeepEventsSmall();
    }
    IdleUntil(end, "at the end of the polling");
    if (handled > 0) Boundary("at the end of the polling");
    return handled;
  }

  // n pulses of "1" or "2" (the duration changes every ten cycles, as a user
  // would type it), alternately from a click and from a request.
  std::int64_t Cycles(std::int64_t n) {
    chunkReference_.reset();
    if (on_) Click("switching off before the pulses");
    std::int64_t done = 0;
    for (; done < n && !Stopped(); ++done) {
      const std::string label = "cycle " + std::to_string(cycles_);
      SetDuration((cycles_ / 10) % 2 ? "2" : "1");
      const std::size_t eventsBefore = sim.serial.events.size();
      const Half on = cycles_ % 2 ? Request(cycles_ % 4 == 1 ? "1" : "3", label + " (request)")
                                  : Click(label + " (click)");
      // The watch is armed one step after SwitchedOn; its first second
      // ends the pulse and comes back as a Toggle.
      const Half off = Expected(on.reportAt + 100 + 1000);
      CheckHalf(off, label + " (pulse end)");
      if (off.writeAt - on.writeAt != kPulseOffHookMs)
        Fail(label + ": off-hook for " + std::to_string(off.writeAt - on.writeAt) + " ms");
      if (sim.FileExists("vr.ini") && sim.ReadFile("vr.ini") != kAcknowledged)
        Fail(label + ": the request file holds \"" + sim.ReadFile("vr.ini") + "\"");
      IdleUntil(off.reportAt + 300 + (cycles_ * 211) % 2000, label + " (after)");
      const std::size_t added = sim.serial.events.size() - eventsBefore;
      if (cycles_ > 0) {
        minEventsPerCycle = std::min(minEventsPerCycle, added);
        maxEventsPerCycle = std::max(maxEventsPerCycle, added);
      }
      ++cycles_;
      if (betweenCycles) betweenCycles(cycles_);
      Boundary(label + " (after)");
      KeepEventsSmall();
    }
    return done;
  }

  LiveCounts Live() const {
    return {sim.loop.LiveTimers(), sim.loop.RunningTimers(), sim.serial.liveHandles, sim.ui.liveControls};
  }
  bool Ok() const { return failureCount == 0; }
  bool Stopped() const { return failureCount >= static_cast<std::int64_t>(kKeptFailures); }
  std::int64_t Requests() const { return requests_; }
  std::int64_t CyclesDone() const { return cycles_; }
  // What was alive once both kinds of traffic had run.
  const std::optional<LiveCounts>& SteadyReference() const { return steadyReference_; }

  platform::sim::SimPlatform sim;
  std::unique_ptr<modemswitch::MainScheme> app;

  // Serial events (and the lamp state's recorded publications) are dropped
  // after every this many requests and cycles together; the most serial
  // events ever held at once is kept.
  std::int64_t clearEventsEvery = 100;
  std::size_t maxEventsHeld = 0;
  // Serial calls one cycle adds (the first cycle left out).
  std::size_t minEventsPerCycle = SIZE_MAX;
  std::size_t maxEventsPerCycle = 0;
  // Called after each cycle (with the number of cycles done), before the
  // live counts are compared.
  std::function<void(std::int64_t cycle)> betweenCycles;

  std::vector<std::string> failures;  // the first kKeptFailures
  std::int64_t failureCount = 0;

 private:
  // One half of a cycle: when the modem write and the report are due.
  struct Half {
    std::int64_t writeAt;
    std::int64_t reportAt;
    bool on;  // the state reported
  };
  inline static const std::string kAcknowledged = "[znah]\r\n";

  void Fail(const std::string& what) {
    if (failures.size() < kKeptFailures) failures.push_back("at " + std::to_string(sim.loop.NowMs()) + " ms: " + what);
    ++failureCount;
  }

  Half Expected(std::int64_t toggleAt) const {
    if (on_) return {toggleAt + 200, toggleAt + 300, false};
    const std::int64_t write = toggleAt + (fresh_ ? 200 : 400);
    return {write, write + 200, true};
  }

  // The modem writes since the last look.
  std::vector<platform::sim::SerialEvent> NewWrites() {
    std::vector<platform::sim::SerialEvent> r;
    const auto& events = sim.serial.events;
    for (; seen_ < events.size(); ++seen_)
      if (events[seen_].call == "write" || events[seen_].call == "write-failed") r.push_back(events[seen_]);
    return r;
  }

  std::string Caption() { return platform::sim::SimUi::Of(app->SwitchButton.Control()).Text(); }
  std::string Status() { return platform::sim::SimUi::Of(app->StatusLabel.Control()).Text(); }

  // The caption and the lamp say what the last report said; no fault shown.
  void CheckDisplay(const std::string& when) {
    static const std::string kOffCaption = core::Text("Отключить");
    static const std::string kOnCaption = core::Text("Включить");
    const std::string& want = on_ ? kOffCaption : kOnCaption;
    const std::string caption = Caption();
    if (caption != want)
      Fail(when + ": caption \"" + core::Cp1251ToUtf8(caption) + "\", want \"" + core::Cp1251ToUtf8(want) + "\"");
    if (app->StateLamp.IsLit() != on_) Fail(when + ": lamp " + (on_ ? "unlit, want lit" : "lit, want unlit"));
    if (!Status().empty()) Fail(when + ": status \"" + core::Cp1251ToUtf8(Status()) + "\"");
  }

  // Runs a Toggle's half through: nothing before its write, exactly the one
  // write at its time, the old display until the report, the new one after.
  void CheckHalf(const Half& h, const std::string& what) {
    const char* bytes = h.on ? "ATH1\r" : "ATH\r";
    sim.loop.AdvanceTo(h.writeAt - 1);
    if (auto w = NewWrites(); !w.empty()) Fail(what + ": " + std::to_string(w.size()) + " early write(s)");
    sim.loop.AdvanceTo(h.writeAt);
    auto w = NewWrites();
    if (w.size() != 1 || w[0].call != "write" || w[0].bytes != bytes || w[0].timeMs != h.writeAt)
      Fail(what + ": want one write of " + (h.on ? "ATH1" : "ATH") + " at " + std::to_string(h.writeAt) + ", got " +
           std::to_string(w.size()) + (w.empty() ? "" : " (first \"" + w[0].call + "\" at " +
                                                             std::to_string(w[0].timeMs) + ")"));
    sim.loop.AdvanceTo(h.reportAt - 1);
    CheckDisplay(what + " before the report");
    sim.loop.AdvanceTo(h.reportAt);
    on_ = h.on;
    fresh_ = false;
    CheckDisplay(what + " after the report");
    if (auto late = NewWrites(); !late.empty()) Fail(what + ": a write before the report");
  }

  // The outside writes a request now; the next poll toggles and the report
  // deletes it.
  Half Request(const std::string& value, const std::string& what) {
    sim.WriteFile("vr.ini", "[znah]\r\np1=" + value + "\r\n");
    const std::int64_t now = sim.loop.NowMs();
    const std::int64_t poll = now + kPollMs - ((now - pollPhase_) % kPollMs + kPollMs) % kPollMs;
    const Half h = Expected(poll);
    CheckHalf(h, what);
    if (sim.ReadFile("vr.ini") != kAcknowledged) Fail(what + ": not acknowledged");
    return h;
  }

  Half Click(const std::string& what) {
    const Half h = Expected(sim.loop.NowMs());
    platform::sim::SimUi::Of(app->SwitchButton.Control()).Click();
    CheckHalf(h, what);
    return h;
  }

  // The user puts a new duration into the field (one change): written to the
  // settings file at once.
  void SetDuration(const std::string& duration) {
    auto& edit = platform::sim::SimUi::Of(app->DurationEdit.Control());
    if (edit.Text() == duration) return;
    edit.Paste(duration);
    if (sim.ReadFile("com i dlit.ini").find("p2=" + duration + "\r\n") == std::string::npos)
      Fail("duration \"" + duration + "\" not saved");
  }

  // Nothing reaches the modem and the display stays while only polls run.
  void IdleUntil(std::int64_t timeMs, const std::string& what) {
    sim.loop.AdvanceTo(timeMs);
    if (auto w = NewWrites(); !w.empty()) Fail(what + ": " + std::to_string(w.size()) + " unasked write(s)");
    CheckDisplay(what);
  }

  // The display matches the last report, only the polling runs, and what is alive equals what was alive at the
  // first such moment of this stretch, and at the first moment after both
  // kinds of traffic had run (timers are created when first enabled).
  void Boundary(const std::string& what) {
    CheckDisplay(what);
    const LiveCounts now = Live();
    if (now.runningTimers != 1) Fail(what + ": " + std::to_string(now.runningTimers) + " timers running");
    for (std::optional<LiveCounts>* reference : {&chunkReference_, &steadyReference_}) {
      if (reference == &steadyReference_ && (requests_ == 0 || cycles_ == 0)) continue;
      if (!*reference)
        *reference = now;
      else if (now != **reference)
        Fail(what + ": live " + now.Text() + ", want " + (*reference)->Text());
    }
  }

  void KeepEventsSmall() {
    maxEventsHeld = std::max(maxEventsHeld, sim.serial.events.size());
    if (clearEventsEvery > 0 && ++sinceClear_ >= clearEventsEvery) {
      sinceClear_ = 0;
      sim.serial.events.clear();
      sim.lampState.ClearRecords();
      seen_ = 0;
    }
  }

  std::int64_t pollPhase_ = 0;
  bool on_ = false;
  bool fresh_ = true;  // the step counter has not moved since start-up
  std::size_t seen_ = 0;
  std::int64_t sinceClear_ = 0;
  std::int64_t requests_ = 0;
  std::int64_t cycles_ = 0;
  std::optional<LiveCounts> chunkReference_;
  std::optional<LiveCounts> steadyReference_;
};

}  // namespace bench
