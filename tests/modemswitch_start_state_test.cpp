// The window program's start state ("[start] state" of "com i dlit.ini"):
// the switching on after the start through the scheme, what its log says,
// the keys it keeps, and the "ATH" of a close while the line is off-hook.

#include <string>

#include "modemswitch/start_state.h"
#include "modemswitch_test_fixture.h"

namespace {

using std::string;

class StartStateTest : public ModemSwitchTest {
 protected:
  // As the entry starts the program: the start actions, then the start state.
  void StartWithState(const string& state, bool onAtLastRun, const string& duration = "0") {
    sim.lampState.SetOnAtLastRun(onAtLastRun);
    sim.WriteFile("com i dlit.ini", "[params]\r\np1=6\r\np2=" + duration + "\r\n[start]\r\nstate=" + state + "\r\n");
    Start();
    modemswitch::RestoreStartState(*app);
  }
};

TEST_F(StartStateTest, EachValueAsNamedWithItsLine) {
  struct Case {
    const char* state;
    bool onAtLastRun;
    bool on;
    const char* report;  // "" for no report
  };
  const Case cases[] = {
      {"off", true, false, ""},
      {"on", false, true, "start state on ([start] state in \"com i dlit.ini\"): switching on"},
      {"last", true, true, "start state last: lamp-state.txt said on at the end of the last run: switching on"},
      {"last", false, false, "start state last: lamp-state.txt said off at the end of the last run: staying off"},
      {"всегда", true, false, "[start] state=\"всегда\" in \"com i dlit.ini\" is none of off, on, last: read as off"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(string(c.state) + (c.onAtLastRun ? ", on at the last run" : ", off at the last run"));
    app.reset();
    core::ResetProcessState();
    sim.serial.events.clear();
    sim.lampState.ClearRecords();
    sim.serial.AddPort(6);
    const std::int64_t t0 = Now();
    StartWithState(core::Text(c.state), c.onAtLastRun);
    Advance(1000);
    EXPECT_EQ(LampLit(), c.on);
    const auto writes = sim.serial.Writes();
    ASSERT_EQ(writes.size(), c.on ? 1u : 0u);
    if (c.on) {
      EXPECT_EQ(writes[0].bytes, "ATH1\r");
      EXPECT_EQ(writes[0].timeMs - t0, 200) << "the sequencer's own steps";
    }
    if (*c.report) {
      ASSERT_EQ(sim.lampState.Reports().size(), 1u);
      EXPECT_EQ(sim.lampState.Reports()[0], c.report);
    } else {
      EXPECT_TRUE(sim.lampState.Reports().empty());
    }
  }
}

TEST_F(StartStateTest, APulseEndsAStartedSwitchingAsItEndsARequest) {
  sim.serial.AddPort(6);
  StartWithState("on", false, "2");
  Advance(5000);
  EXPECT_EQ(Writes(), (std::vector<string>{"200 ATH1\\r", "1700 ATH\\r"}));
  EXPECT_FALSE(LampLit());
}

TEST_F(StartStateTest, APortErrorShowsAsForAnySwitching) {
  StartWithState("on", false);  // no COM 6
  Advance(1000);
  EXPECT_FALSE(LampLit());
  EXPECT_EQ(Status(), "COM-порт указан неверно. Нажмите \"Сброс\" и введите другой порт.");
}

TEST_F(StartStateTest, TypingKeepsTheStartSection) {
  sim.serial.AddPort(6);
  StartWithState("last", false);
  Ctl(app->PortEdit).Type("7");
  const string file = sim.ReadFile("com i dlit.ini");
  EXPECT_NE(file.find("[start]\r\nstate=last\r\n"), string::npos) << file;
  EXPECT_NE(file.find("p1=67"), string::npos) << file;
}

TEST_F(StartStateTest, AClosedWindowPutsAnOffHookLineOnHookBeforeSayingOff) {
  sim.serial.AddPort(6);
  StartWithState("on", false);
  Advance(1000);
  ASSERT_TRUE(LampLit());
  MainWin().RequestClose();
  app.reset();
  EXPECT_EQ(Writes(), (std::vector<string>{"200 ATH1\\r", "1000 ATH\\r"}));
  ASSERT_NE(sim.lampState.Current(), nullptr);
  EXPECT_FALSE(sim.lampState.Current()->on);
  EXPECT_EQ(sim.serial.liveHandles, 0);
}

// A Reset closes the port with the line as it is, as it always did; a later
// close has no port to write to and sends nothing.
TEST_F(StartStateTest, NothingIsSentAtTheEndWhenTheLineIsOnHookOrThePortClosed) {
  sim.serial.AddPort(6);
  StartWithState("off", false);
  ClickSwitch();
  Advance(1000);
  ClickSwitch();
  Advance(1000);
  MainWin().RequestClose();
  app.reset();
  EXPECT_EQ(Writes(), (std::vector<string>{"200 ATH1\\r", "1200 ATH\\r"}));

  core::ResetProcessState();
  sim.serial.events.clear();
  StartWithState("on", false);
  Advance(1000);
  ClickReset();
  MainWin().RequestClose();
  app.reset();
  EXPECT_EQ(Writes().size(), 1u);
}

}  // namespace
