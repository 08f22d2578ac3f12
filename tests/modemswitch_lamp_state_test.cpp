// What modemswitch tells other programs about its lamp, on the virtual clock:
// every change of the lamp, the refreshes on a port error and "Сброс", the
// start and the exit, and that a failing publication costs the switching
// nothing.

#include "platform/lamp_state.h"
#include "platform/posix/posix_serial.h"
#include "tests/modemswitch_test_fixture.h"
#include "tests/unplugged_port.h"

using std::string;
using std::vector;

namespace {

// The virtual clock's local time at a whole second.
string At(int seconds) {
  return platform::FormatLocalTime(2026, 12, 16, 18, 30 + seconds / 60, seconds % 60, 3 * 3600);
}

}  // namespace

class LampStateTest : public ModemSwitchTest {
 protected:
  // The state other programs see now.
  string Published() {
    const auto* p = sim.lampState.Current();
    if (!p) return "nothing";
    return string(p->on ? "on" : "off") + " since " + p->since;
  }
  std::size_t Count() const { return sim.lampState.Publications().size(); }
  void Request() { sim.WriteFile("vr.ini", "[znah]\r\np1=1\r\n"); }
  // Advances in 100 ms steps until the lamp shows lit; the time it did.
  std::int64_t UntilLamp(bool lit) {
    for (int step = 0; step < 100 && LampLit() != lit; ++step) Advance(100);
    EXPECT_EQ(LampLit(), lit) << "the lamp did not change within 10 s";
    return Now();
  }
};

TEST_F(LampStateTest, FollowsTheLampThroughClicksRequestsPulsesFaultsResetsAndTheExit) {
  sim.serial.AddPort(6);
  StartWith("6", "3");
  EXPECT_EQ(Published(), "off since " + At(0)) << "at start";

  AdvanceTo(5000);
  ClickSwitch();
  std::int64_t t = UntilLamp(true);
  EXPECT_EQ(t, 5400);
  EXPECT_EQ(Published(), "on since " + At(5)) << "a click";
  EXPECT_EQ(sim.lampState.Publications().back().timeMs, t) << "in the same step as the lamp";

  t = UntilLamp(false);
  EXPECT_EQ(t, 7800);
  EXPECT_EQ(Published(), "off since " + At(7)) << "the end of a timed pulse";

  AdvanceTo(10000);
  Request();
  t = UntilLamp(true);
  EXPECT_EQ(sim.ReadFile("vr.ini"), "[znah]\r\n");
  EXPECT_EQ(Published(), "on since " + At(t / 1000)) << "a request through vr.ini, lit at " << t;
  t = UntilLamp(false);
  EXPECT_EQ(Published(), "off since " + At(t / 1000)) << "the end of the requested pulse at " << t;
  const string lastChange = At(t / 1000);

  // "Сброс" and a port error rewrite the state as the lamp shows it; since
  // stays.
  AdvanceTo(20000);
  std::size_t before = Count();
  ClickReset();
  EXPECT_EQ(Count(), before + 1) << "rewritten on Сброс";
  EXPECT_EQ(Published(), "off since " + lastChange);
  sim.serial.RemovePort(6);
  before = Count();
  ClickSwitch();
  Advance(1000);
  EXPECT_EQ(Status(), kPortError);
  EXPECT_FALSE(LampLit());
  EXPECT_EQ(Count(), before + 1) << "rewritten on a port error";
  EXPECT_EQ(Published(), "off since " + lastChange);

  // A normal exit while the lamp is on says off, since the exit.
  sim.serial.AddPort(6);
  ClickReset();
  AdvanceTo(30000);
  ClickSwitch();
  UntilLamp(true);
  AdvanceTo(31000);
  ASSERT_TRUE(LampLit());
  app.reset();
  EXPECT_EQ(Published(), "off since " + At(31)) << "a normal exit";
  EXPECT_TRUE(sim.lampState.Reports().empty());
}

TEST_F(LampStateTest, APortErrorIsPublishedUntilSbrosClearsIt) {
  StartWith("6", "0");  // no port 6
  const string error = "COM-порт указан неверно. Нажмите \"Сброс\" и введите другой порт.";
  ASSERT_NE(sim.lampState.Current(), nullptr);
  EXPECT_EQ(sim.lampState.Current()->error, "") << "no error at start";
  ClickSwitch();
  Advance(1000);
  ASSERT_EQ(Status(), kPortError);
  EXPECT_EQ(sim.lampState.Current()->error, error) << "the status line's text, in UTF-8";
  EXPECT_FALSE(sim.lampState.Current()->on);
  // Without "Сброс", the next switching lights the lamp without writing to
  // the modem: the fault is still there, and so is the error.
  sim.serial.AddPort(6);
  ClickSwitch();
  Advance(1000);
  ASSERT_TRUE(LampLit());
  EXPECT_TRUE(sim.serial.Writes().empty()) << "the lamp is lit, the modem got nothing";
  EXPECT_EQ(sim.lampState.Current()->error, error);
  ClickReset();
  EXPECT_EQ(sim.lampState.Current()->error, "") << "Сброс empties the status line";
  EXPECT_TRUE(sim.lampState.Current()->on) << "the lamp as the window shows it";
  ClickSwitch();
  Advance(1000);
  EXPECT_EQ(sim.lampState.Current()->error, "");
}

TEST_F(LampStateTest, SinceMovesOnlyOnARealChange) {
  sim.serial.AddPort(6);
  StartWith("6", "0");
  AdvanceTo(2000);
  ClickSwitch();
  AdvanceTo(3000);
  ASSERT_EQ(Published(), "on since " + At(2));
  // Refreshes and idle time change nothing: the lamp was on all along.
  for (int i = 0; i < 3; ++i) {
    Advance(1000);
    ClickReset();
  }
  EXPECT_EQ(Published(), "on since " + At(2));
  for (const auto& p : sim.lampState.Publications()) {
    if (p.timeMs >= 2400) {
      EXPECT_EQ(p.since, p.on ? At(2) : At(0)) << "at " << p.timeMs;
    }
  }
  // Switched off, then a normal close while off: off since the switching
  // off, not since the close. (After "Сброс" the sequencer starts from
  // idle, so the first click switches on once more.)
  ClickSwitch();
  Advance(1000);
  ClickSwitch();
  UntilLamp(false);
  const string offSince = At(static_cast<int>(Now() / 1000));
  ASSERT_EQ(Published(), "off since " + offSince);
  AdvanceTo(Now() + 5000);
  app.reset();
  EXPECT_EQ(Published(), "off since " + offSince) << "a normal close while off";
}

namespace {

// One run of a user's session on a fresh platform: what went to the modem,
// and when, and what the lamp showed at each second.
struct Session {
  vector<string> writes;
  string lamp;
  std::size_t reports = 0;
  std::size_t publications = 0;
};

Session RunSession(bool failWrites) {
  platform::sim::SimPlatform sim;
  sim.lampState.FailWrites(failWrites);
  sim.serial.AddPort(6);
  sim.WriteFile("com i dlit.ini", "[params]\r\np1=6\r\np2=2\r\n");
  auto app = std::make_unique<modemswitch::MainScheme>();
  core::StartScheme();
  Session s;
  auto click = [](platform::sim::SimNode& c) { c.Click(); };
  for (int second = 0; second < 20; ++second) {
    if (second == 1 || second == 9) click(platform::sim::SimUi::Of(app->SwitchButton.Control()));
    if (second == 5) sim.WriteFile("vr.ini", "[znah]\r\np1=1\r\n");
    if (second == 12) click(platform::sim::SimUi::Of(app->ResetButton.Control()));
    if (second == 13) sim.serial.RemovePort(6);
    if (second == 14) click(platform::sim::SimUi::Of(app->SwitchButton.Control()));
    for (int step = 0; step < 10; ++step) {
      sim.loop.Advance(100);
      s.lamp += app->StateLamp.IsLit() ? '1' : '0';
    }
  }
  app.reset();
  for (const auto& w : sim.serial.Writes()) s.writes.push_back(std::to_string(w.timeMs) + " " + w.bytes);
  s.reports = sim.lampState.Reports().size();
  s.publications = sim.lampState.Publications().size();
  return s;
}

}  // namespace

TEST(LampStateFailure, AFailingWriteMovesNoSwitchingAndIsReportedOnce) {
  const Session good = RunSession(false);
  const Session failing = RunSession(true);
  ASSERT_GE(good.writes.size(), 4u) << "the session switches on and off twice at least";
  EXPECT_EQ(failing.writes, good.writes) << "the modem's timeline, to the millisecond";
  EXPECT_EQ(failing.lamp, good.lamp) << "the lamp, every 100 ms";
  EXPECT_EQ(failing.publications, good.publications) << "every publication was tried";
  EXPECT_EQ(good.reports, 0u);
  EXPECT_EQ(failing.reports, 1u) << "reported once, not at every write";
}

TEST_F(LampStateTest, AFailureIsReportedAgainOnlyAfterAWriteWorkedInBetween) {
  sim.serial.AddPort(6);
  StartWith("6", "0");
  sim.lampState.FailWrites(true);
  ClickReset();
  ClickReset();
  ASSERT_EQ(sim.lampState.Reports().size(), 1u);
  EXPECT_NE(sim.lampState.Reports()[0].find("No space left on device"), string::npos)
      << "the system's cause is in the report: " << sim.lampState.Reports()[0];
  EXPECT_EQ(Published(), "off since " + At(0)) << "the last good publication stands";
  sim.lampState.FailWrites(false);
  ClickSwitch();
  Advance(1000);
  EXPECT_EQ(Published(), "on since " + At(0));
  sim.lampState.FailWrites(true);
  ClickReset();
  EXPECT_EQ(sim.lampState.Reports().size(), 2u) << "a new spell of failures";
}

// The USB adapter pulled out while the device is on, on a real port: the off
// half goes on to "off" as the window always did, and the status line stays
// empty as the window shows it, but other programs learn that "ATH\r" did
// not reach the modem, and why, until a write works again.
TEST_F(LampStateTest, AnOffCommandThatCannotBeWrittenIsPublishedWithItsCause) {
  platform::posix::PosixSerialPorts ports(sim.Folder());
  platform::Install({&sim.loop, &sim.ui, &ports, &sim.profiles, &sim.restart, &sim.lampState});
  UnpluggedPort port(sim.Folder());
  StartWith("6", "0");
  ClickSwitch();
  Advance(1000);  // on, and the steps halted
  ASSERT_EQ(port.Received(), "ATH1\r");
  port.Unplug();
  ClickSwitch();
  Advance(1000);
  EXPECT_FALSE(LampLit());
  EXPECT_EQ(Status(), "");
  ASSERT_NE(sim.lampState.Current(), nullptr);
  EXPECT_FALSE(sim.lampState.Current()->on);
  EXPECT_EQ(sim.lampState.Current()->error,
            "Команда не записана в COM-порт: write " + sim.Folder() + "ports/com6: ошибка ввода-вывода.");
  EXPECT_FALSE(app->ModemPort().LastFailure().ok());

  // Plugged in again (a new adapter on COM 6): the next switching writes, and
  // the fault is over.
  UnpluggedPort again(sim.Folder() + "again/");
  std::filesystem::remove(sim.Folder() + "ports/com6");
  std::filesystem::create_symlink(again.Device(), sim.Folder() + "ports/com6");
  ClickSwitch();
  Advance(1000);
  EXPECT_TRUE(LampLit());
  EXPECT_EQ(again.Received(), "ATH1\r");
  EXPECT_EQ(sim.lampState.Current()->error, "");
  app.reset();
}
