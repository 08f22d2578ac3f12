// Switching through the sequencer and the pulse watch, on the virtual clock.

#include "tests/modemswitch_test_fixture.h"

using std::string;
using std::vector;

TEST_F(ModemSwitchTest, StartUpLeavesTheIdleDisplay) {
  sim.serial.AddPort(6);
  StartWith("6", "5");
  EXPECT_EQ(Caption(), "Включить");
  EXPECT_FALSE(LampLit());
  EXPECT_EQ(Status(), "");
  EXPECT_EQ(Ctl(app->PortEdit).Text(), "6");
  EXPECT_EQ(Ctl(app->DurationEdit).Text(), "5");
  EXPECT_TRUE(MainWin().visible);
  EXPECT_FALSE(AboutWin().visible);
  EXPECT_TRUE(sim.serial.events.empty());  // Reset closes a port that is not open: no call
}

TEST_F(ModemSwitchTest, TheRoadOfOneSwitching) {
  sim.serial.AddPort(6);
  StartWith("6", "5");
  ClickSwitch();  // at 0 ms
  AdvanceTo(399);
  EXPECT_EQ(Writes(), vector<string>{"200 ATH1\\r"});
  EXPECT_FALSE(LampLit());
  AdvanceTo(400);
  EXPECT_TRUE(LampLit());
  EXPECT_EQ(Caption(), "Отключить");
  AdvanceTo(500);
  EXPECT_TRUE(Watch().SecondTimer.IsRunning());
  EXPECT_FALSE(Sequencer().StepTimer.IsRunning());
  AdvanceTo(4799);
  EXPECT_EQ(Writes(), (vector<string>{"200 ATH1\\r", "4700 ATH\\r"}));
  EXPECT_EQ(Caption(), "Отключить");
  AdvanceTo(4800);
  EXPECT_EQ(Caption(), "Включить");
  EXPECT_FALSE(LampLit());
  Advance(60000);
  EXPECT_EQ(Writes().size(), 2u);
  EXPECT_TRUE(Sequencer().ModemPort.IsOpen());  // open until "Сброс", the next switch-on or the end
  EXPECT_EQ(StepCount(), 9);
  EXPECT_EQ(sim.loop.RunningTimers(), 1);  // only the request polling
}

TEST_F(ModemSwitchTest, PulseLengthByDurationText) {
  // Off-hook time from the "ATH1\r" write (200 ms) to the "ATH\r" write;
  // -1 where nothing switches off by itself.
  struct Case {
    string duration;
    std::int64_t offHookMs;
  } cases[] = {
      {"5", 4500},  {"1", 1500},     {"2", 1500},      {"0", -1},   {"00", 1500},      {"abc", 1500},
      {"", 1500},   {"2,5", 24500},  {"2.5", 1500},    {"3.5", 3500}, {"1001", 1000500}, {"1002", -1},
      {"-4", 1500}, {"10", 9500},
      // A limit beyond the 32-bit range is the largest integer, which never
      // elapses: the user asked for a very long pulse, and gets "stay on".
      // "1e400" is beyond the range of a real: the largest finite real; the
      // formula still computes and no message box shows.
      {"1e10", -1}, {"4294967298", -1}, {string(100, '9'), -1}, {"1e400", -1}, {"-1e10", 1500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(string("duration \"") + c.duration + "\"");
    platform::sim::SimPlatform& s = sim;
    app.reset();  // a line left off-hook by the case before gets its "ATH" here
    s.serial.events.clear();
    core::ResetProcessState();
    s.serial.AddPort(6);
    StartWith("6", c.duration);
    const std::int64_t t0 = Now();
    ClickSwitch();
    Advance(1100000);
    auto writes = s.serial.Writes();
    ASSERT_GE(writes.size(), 1u);
    EXPECT_EQ(writes[0].timeMs - t0, 200);
    if (c.offHookMs < 0) {
      EXPECT_EQ(writes.size(), 1u);
      EXPECT_TRUE(LampLit());
    } else {
      ASSERT_EQ(writes.size(), 2u);
      EXPECT_EQ(writes[1].bytes, "ATH\r");
      EXPECT_EQ(writes[1].timeMs - writes[0].timeMs, c.offHookMs);
      EXPECT_FALSE(LampLit());
    }
    EXPECT_TRUE(s.ui.messages.empty());
  }
}

TEST_F(ModemSwitchTest, ElapsedCarriesTheCountThatPassedTheLimit) {
  sim.serial.AddPort(6);
  StartWith("6", "5");
  struct Probe : core::Element {
    vector<core::Value> got;
    void Got(core::Value& v, std::uint16_t) { got.push_back(v); }
  } probe;
  // Listen beside the main window: the sequencer's PulseDone goes to RepeatHub.
  app->RepeatHub.Out[0] = core::To<&Probe::Got>(probe);
  ClickSwitch();
  Advance(5000);
  ASSERT_EQ(probe.got.size(), 1u);
  EXPECT_EQ(probe.got[0].kind, core::ValueKind::Integer);
  EXPECT_EQ(probe.got[0].integer, 4);
}

TEST_F(ModemSwitchTest, SecondCycleWithoutResetRunsTwoTicksLater) {
  sim.serial.AddPort(6);
  StartWith("6", "0");
  ClickSwitch();
  Advance(1000);
  ClickSwitch();  // off: 6, 7 "ATH\r", 8 off, 9 halt
  Advance(1000);
  EXPECT_EQ(Writes(), (vector<string>{"200 ATH1\\r", "1200 ATH\\r"}));
  EXPECT_EQ(StepCount(), 9);
  ClickSwitch();  // at 2000: ticks 10 and 0 first
  Advance(1000);
  EXPECT_EQ(Writes().back(), "2400 ATH1\\r");
  EXPECT_TRUE(LampLit());
}

TEST_F(ModemSwitchTest, TogglesDuringARunningHalfAreIgnored) {
  sim.serial.AddPort(6);
  StartWith("6", "0");
  ClickSwitch();
  Advance(150);
  ClickSwitch();
  Advance(100);
  ClickSwitch();
  Advance(1000);
  EXPECT_EQ(Writes(), vector<string>{"200 ATH1\\r"});
  EXPECT_EQ(StepCount(), 5);
  ClickSwitch();  // at 1250: off
  Advance(120);
  ClickSwitch();
  Advance(1000);
  EXPECT_EQ(Writes(), (vector<string>{"200 ATH1\\r", "1450 ATH\\r"}));
  EXPECT_EQ(StepCount(), 9);
}

TEST_F(ModemSwitchTest, ResetWhileOnClosesThePortAndTheWatchSwitchesOnAgain) {
  sim.serial.AddPort(6);
  StartWith("6", "5");
  ClickSwitch();
  Advance(1000);
  ClickReset();  // at 1000
  EXPECT_FALSE(sim.serial.IsOpen("\\\\.\\Com6"));
  EXPECT_EQ(StepCount(), 0);
  EXPECT_EQ(Caption(), "Отключить");  // the display is not touched
  EXPECT_TRUE(LampLit());
  // The watch keeps counting: Elapsed at 4500 comes back as a Toggle, which
  // after a reset is the switch-on half.
  Advance(4000);
  EXPECT_EQ(Writes(), (vector<string>{"200 ATH1\\r", "4700 ATH1\\r"}));
}

TEST_F(ModemSwitchTest, ResetWhileOnWithDurationZeroSwitchesOnAgainOnTheNextClick) {
  sim.serial.AddPort(6);
  StartWith("6", "0");
  ClickSwitch();
  Advance(1000);
  ClickReset();
  ClickSwitch();
  Advance(1000);
  EXPECT_EQ(Writes(), (vector<string>{"200 ATH1\\r", "1200 ATH1\\r"}));
}

TEST_F(ModemSwitchTest, MissingPortGivesTheRedErrorAndAHaltAtThree) {
  StartWith("6", "5");  // no COM 6 exists
  ClickSwitch();
  Advance(1000);
  EXPECT_EQ(Status(), kPortError);
  EXPECT_EQ(Ctl(app->StatusLabel).desc.font.FontColor, platform::Rgb(255, 0, 0));
  EXPECT_EQ(StepCount(), 3);
  EXPECT_FALSE(Sequencer().StepTimer.IsRunning());
  EXPECT_EQ(Caption(), "Включить");
  EXPECT_FALSE(LampLit());
  EXPECT_TRUE(Writes().empty());
  // The next Toggle reports "on" and arms the watch although nothing was
  // switched; the watch's switch-off then finds no open port.
  ClickSwitch();  // at 1000: 4 at 1100, 5 at 1200
  Advance(250);
  EXPECT_TRUE(LampLit());
  EXPECT_EQ(Caption(), "Отключить");
  Advance(5000);
  EXPECT_TRUE(Writes().empty());
  EXPECT_FALSE(LampLit());  // SwitchedOff is reported all the same
  // "Сброс" empties the message.
  ClickReset();
  EXPECT_EQ(Status(), "");
}

TEST_F(ModemSwitchTest, BadPortFieldsFail) {
  for (const char* field : {"", "abc", "0", "-3"}) {
    SCOPED_TRACE(field);
    app.reset();
    core::ResetProcessState();
    StartWith(field, "5");
    ClickSwitch();
    Advance(400);
    EXPECT_EQ(Status(), kPortError);
  }
}

TEST_F(ModemSwitchTest, APortThatNoLongerOpensIsAFaultInTheSecondCycleToo) {
  sim.serial.AddPort(6);
  StartWith("6", "0");
  ClickSwitch();
  Advance(1000);
  ClickSwitch();
  Advance(1000);  // off; the last write counted 4
  sim.serial.RemovePort(6);  // unplugged between switchings
  ClickSwitch();
  Advance(1000);
  // The count of the earlier write does not pass for this cycle's.
  EXPECT_EQ(Status(), kPortError);
  EXPECT_FALSE(LampLit());
  EXPECT_EQ(Caption(), "Включить");
  EXPECT_EQ(StepCount(), 3);
}

TEST_F(ModemSwitchTest, DeviceVanishingMidPulseStillReportsSwitchedOff) {
  sim.serial.AddPort(6);
  StartWith("6", "3");
  ClickSwitch();
  Advance(1000);
  sim.serial.RemovePort(6);  // unplugged while on
  Advance(5000);
  EXPECT_FALSE(LampLit());
  EXPECT_EQ(Caption(), "Включить");
  EXPECT_EQ(sim.serial.Calls("write-failed").size(), 1u);
  // The next switch-on finds no device: the reopen fails, the count of the
  // failed write (0) is what the check sees, and the fault is reported.
  ClickSwitch();
  Advance(1000);
  EXPECT_EQ(Status(), kPortError);
  EXPECT_FALSE(LampLit());
}
