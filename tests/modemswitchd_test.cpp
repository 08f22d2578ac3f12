// modemswitchd's logic on the deterministic platform: the same scheme as the
// window program, on the in-memory controls of the headless backend, with
// the log lines it writes, SIGHUP's reading of the settings, the port error
// with nobody to press "Сброс", and the end by a signal.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/cp1251.h"
#include "core/start_actions.h"
#include "modemswitchd/command_line.h"
#include "modemswitchd/daemon.h"
#include "platform/headless/headless_ui.h"
#include "platform/posix/posix_error.h"
#include "platform/posix/posix_serial.h"
#include "platform/sim/sim_platform.h"
#include "tests/unplugged_port.h"

namespace {

using modemswitchd::Daemon;
using modemswitchd::DaemonLog;
using platform::sim::SimSerial;

class DaemonTest : public ::testing::Test {
 protected:
  platform::sim::SimPlatform sim;
  platform::headless::HeadlessUi ui;
  std::vector<std::string> lines;
  std::unique_ptr<DaemonLog> log;
  std::unique_ptr<Daemon> daemon;

  void SetUp() override {
    platform::Install({&sim.loop, &ui, &sim.serial, &sim.profiles, &sim.restart, &sim.lampState});
  }

  void Start(const std::string& settings, bool russian = false) {
    if (!settings.empty()) sim.WriteFile("com i dlit.ini", settings);
    log = std::make_unique<DaemonLog>(russian, [this](const std::string& line) { lines.push_back(line); });
    modemswitchd::DaemonSetup setup;
    setup.folder = sim.Folder();
    setup.lookAtPort = [this](int n) {
      return modemswitchd::PortLook{"/dev/ttyTEST" + std::to_string(n),
                                    sim.serial.devices.count(SimSerial::DeviceName(n)) > 0};
    };
    setup.portFailure = [] { return std::string("open /dev/ttyTEST7: No such file or directory"); };
    daemon = std::make_unique<Daemon>(ui, *log, std::move(setup));
    daemon->Start();
  }
  static std::string Settings(const std::string& port, const std::string& pulse) {
    return "[params]\r\np1=" + port + "\r\np2=" + pulse + "\r\n";
  }
  void Request() { sim.WriteFile("vr.ini", "[znah]\r\np1=1\r\n"); }
  bool RequestPending() { return sim.ReadFile("vr.ini").find("p1=") != std::string::npos; }
  void Advance(std::int64_t ms) { sim.loop.Advance(ms); }

  int Count(const std::string& part) const {
    int n = 0;
    for (const std::string& line : lines) n += line.find(part) != std::string::npos;
    return n;
  }
  std::string All() const {
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
  }
  std::vector<std::string> Writes() const {
    std::vector<std::string> r;
    for (const auto& w : sim.serial.Writes()) r.push_back(w.bytes);
    return r;
  }
};

TEST_F(DaemonTest, TheStartLineNamesTheFolderThePortAndThePulse) {
  sim.serial.AddPort(6);
  Start(Settings("6", "5"));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "Started: folder " + sim.Folder() +
                          ", port COM6 (/dev/ttyTEST6), pulse 5 s (switched off after about 4.5 s).");
  EXPECT_EQ(lines.size(), 1u) << All();
}

// Settings that cannot be used as they are: each is logged with its reason,
// and the service runs on.
TEST_F(DaemonTest, EachUnusableSettingIsLoggedWithItsReason) {
  struct Case {
    const char* port;
    const char* pulse;
    const char* expected;  // a part of one log line
  };
  const Case cases[] = {
      {"", "5", "No COM port number is set"},
      {"abc", "5", "The COM port number \"abc\" names no port"},
      {"12x", "5", "\"12x\" is not a plain number: port COM12 is opened"},
      {"7", "5", "Port COM7 is /dev/ttyTEST7, which does not exist (yet)"},
      {"6", "", "No pulse duration is set"},
      {"6", "2,5", "The pulse duration \"2,5\" is not a plain number of seconds: it reads as 25 s"},
      {"6", "0", "pulse 0 (stays on until switched off)"},
      {"6", "2000", "too long to end by itself"},
      {"6", "1", "pulse 1 s (switched off after about 1.5 s)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("port \"") + c.port + "\", pulse \"" + c.pulse + "\"");
    sim.serial.AddPort(6);
    sim.serial.AddPort(12);
    Start(Settings(c.port, c.pulse));
    EXPECT_EQ(Count(c.expected), 1) << All();
    daemon.reset();
    core::ResetProcessState();  // the next start is a new program's
    lines.clear();
  }
}

TEST_F(DaemonTest, SwitchingsAreLoggedWithTheirCause) {
  sim.serial.AddPort(6);
  Start(Settings("6", "3"));
  Request();
  Advance(1500);
  EXPECT_EQ(Writes(), (std::vector<std::string>{"ATH1\r"}));
  EXPECT_EQ(Count("Switched on by a request (vr.ini)."), 1) << All();
  EXPECT_FALSE(RequestPending());
  // Pulse 3: the limit 1, the watch ends the pulse at its second count.
  Advance(3000);
  EXPECT_EQ(Writes(), (std::vector<std::string>{"ATH1\r", "ATH\r"}));
  EXPECT_EQ(Count("Switched off at the end of the pulse."), 1) << All();
  // On with "0", off by a request.
  sim.WriteFile("com i dlit.ini", Settings("6", "0"));
  daemon->ReadSettingsAgain();
  Request();
  Advance(1500);
  Request();
  Advance(1500);
  EXPECT_EQ(Count("Switched off by a request (vr.ini)."), 1) << All();
  EXPECT_EQ(Count("Switched on by a request (vr.ini)."), 2) << All();
}

TEST_F(DaemonTest, TheLogIsRussianUnderARussianLocale) {
  sim.serial.AddPort(6);
  Start(Settings("6", "0"), /*russian=*/true);
  Request();
  Advance(1500);
  EXPECT_EQ(lines.front().rfind("Запущен: рабочая папка ", 0), 0u) << All();
  EXPECT_EQ(Count("импульс 0 (включено до выключения)"), 1) << All();
  EXPECT_EQ(Count("Включено по запросу (vr.ini)."), 1) << All();
}

// A USB adapter that is not plugged in at the start: the request fails, the
// error is logged once however long the request stays pending, and the
// adapter works from the moment it appears, without anyone pressing "Сброс".
TEST_F(DaemonTest, APortMissingAtTheStartWorksOnceItAppears) {
  Start(Settings("7", "0"));
  Request();
  Advance(10000);  // ten polls of a pending request, each one failing
  EXPECT_TRUE(Writes().empty());
  EXPECT_TRUE(RequestPending()) << "a failed switching keeps the request";
  EXPECT_FALSE(daemon->Scheme().StateLamp.IsLit()) << "the lamp never shows on without a switching";
  EXPECT_EQ(Count("Port error on COM7: open /dev/ttyTEST7: No such file or directory. The status line reads: "
                  "\"COM-порт указан неверно. Нажмите \"Сброс\" и введите другой порт.\""),
            1)
      << All();
  EXPECT_EQ(Count("(reset) pressed"), 1) << All();
  EXPECT_EQ(lines.size(), 4u) << "start, missing device, error, reset: no line per poll\n" << All();
  // "Сброс" emptied the status line, but other programs still see the fault.
  ASSERT_NE(sim.lampState.Current(), nullptr);
  EXPECT_EQ(sim.lampState.Current()->error, "COM-порт указан неверно. Нажмите \"Сброс\" и введите другой порт.");
  EXPECT_FALSE(sim.lampState.Current()->on);

  // The request taken back (as modemswitch-request --wait does when its time
  // is up), and a new one later: its failure is logged again.
  sim.WriteFile("vr.ini", "[znah]\r\np1=0\r\n");
  Advance(5000);
  Request();
  Advance(1500);
  EXPECT_EQ(Count("Port error on COM7"), 2) << All();

  sim.serial.AddPort(7);  // plugged in
  Advance(1500);
  EXPECT_EQ(Writes(), (std::vector<std::string>{"ATH1\r"}));
  EXPECT_EQ(Count("Port COM7 works again."), 1) << All();
  EXPECT_EQ(Count("Switched on by a request (vr.ini)."), 1) << All();
  EXPECT_FALSE(RequestPending());
  EXPECT_TRUE(core::Cp1251ToUtf8(daemon->Scheme().StatusLabel.Control().GetText()).empty());
  EXPECT_TRUE(sim.lampState.Current()->on);
  EXPECT_EQ(sim.lampState.Current()->error, "") << "the first switching that works clears the fault";
}

// SIGHUP: the file is read through the scheme's settings elements into the
// edit boxes, the file is not written back, and the next switching uses the
// new values.
TEST_F(DaemonTest, SighupReadsTheSettingsAgainWithoutWritingThem) {
  sim.serial.AddPort(6);
  sim.serial.AddPort(8);
  Start(Settings("6", "0"));
  // As another program writes it: other spacing, a comment, LF line ends.
  const std::string edited = "; edited by hand\n[params]\np1 = 8\np2=abc\n";
  sim.WriteFile("com i dlit.ini", edited);
  daemon->ReadSettingsAgain();
  EXPECT_EQ(sim.ReadFile("com i dlit.ini"), edited);
  EXPECT_EQ(daemon->Scheme().PortEdit.Control().GetText(), "8");
  EXPECT_EQ(daemon->Scheme().DurationEdit.Control().GetText(), "abc");
  EXPECT_EQ(Count("Settings read again: port COM8 (/dev/ttyTEST8), pulse abc s (switched off after about 1.5 s). "
                  "The new values count from the next switching."),
            1)
      << All();
  EXPECT_EQ(Count("The pulse duration \"abc\" is not a plain number of seconds: it reads as 0 s."), 1) << All();
  Request();
  Advance(1500);
  ASSERT_EQ(sim.serial.Writes().size(), 1u);
  EXPECT_EQ(sim.serial.Writes()[0].device, SimSerial::DeviceName(8));
  Advance(2000);
  EXPECT_EQ(Writes(), (std::vector<std::string>{"ATH1\r", "ATH\r"})) << "the pulse of abc ended by itself";
}

// SIGTERM closes the main window as a person would: the line, off-hook while
// the device is on, gets "ATH" before the port closes (a modem that ignores
// DTR would keep the relay on), and the lamp state says "off" at the end.
TEST_F(DaemonTest, ASignalEndsItAsClosingTheWindowEndsTheWindowProgram) {
  sim.serial.AddPort(6);
  Start(Settings("6", "0"));
  Request();
  Advance(1500);
  ASSERT_TRUE(daemon->Scheme().StateLamp.IsLit());
  daemon->Stop("SIGTERM");
  EXPECT_TRUE(sim.loop.QuitRequested());
  EXPECT_EQ(lines.back(), "Stopped by SIGTERM.");
  Request();
  Advance(5000);  // links are inert: the poll and the steps fire nothing
  daemon.reset();
  EXPECT_EQ(Writes(), (std::vector<std::string>{"ATH1\r", "ATH\r"}));
  ASSERT_NE(sim.lampState.Current(), nullptr);
  EXPECT_FALSE(sim.lampState.Current()->on);
  EXPECT_TRUE(sim.serial.open.empty()) << "the port is closed at the end";
}

// "[start] state": what each value does right after the start, through the
// scheme's own road (the write comes at the sequencer's second step, as for
// a request), and what the log says about it.
TEST_F(DaemonTest, TheStartStateSwitchesOnThroughTheSchemeAndSaysWhy) {
  struct Case {
    const char* value;  // nullptr: no [start] section
    bool onAtLastRun;
    bool switchesOn;
    const char* line;  // a line the log holds ("" for none to look for)
  };
  const Case cases[] = {
      {nullptr, true, false, ""},
      {"off", true, false, ""},
      {"on", false, true, "Start state on ([start] state in \"com i dlit.ini\"): switching on."},
      {" On ", false, true, "Start state on"},
      {"last", true, true, "Start state last: lamp-state.txt said on at the end of the last run"},
      {"LAST", false, false, "Start state last: lamp-state.txt said off at the end of the last run: it stays off."},
      {"yes", true, false, "[start] state=\"yes\" in \"com i dlit.ini\" is none of off, on, last: it reads as off."},
      {"", true, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? std::string("state=\"") + c.value + "\"" : std::string("no [start]"));
    daemon.reset();
    core::ResetProcessState();
    lines.clear();
    sim.serial.events.clear();
    sim.serial.AddPort(6);
    sim.lampState.SetOnAtLastRun(c.onAtLastRun);
    std::string settings = Settings("6", "0");
    if (c.value) settings += std::string("[start]\r\nstate=") + c.value + "\r\n";
    const std::int64_t t0 = sim.loop.NowMs();
    Start(settings);
    Advance(1000);
    const auto writes = sim.serial.Writes();
    if (c.switchesOn) {
      ASSERT_EQ(writes.size(), 1u) << All();
      EXPECT_EQ(writes[0].bytes, "ATH1\r");
      EXPECT_EQ(writes[0].timeMs - t0, 200) << "the sequencer's own steps";
      EXPECT_TRUE(daemon->Scheme().StateLamp.IsLit());
      EXPECT_EQ(Count("Switched on at the start ([start] state="), 1) << All();
      ASSERT_NE(sim.lampState.Current(), nullptr);
      EXPECT_TRUE(sim.lampState.Current()->on);
    } else {
      EXPECT_TRUE(writes.empty()) << All();
      EXPECT_FALSE(daemon->Scheme().StateLamp.IsLit());
    }
    if (*c.line) {
      EXPECT_EQ(Count(c.line), 1) << All();
    }
    EXPECT_EQ(sim.ReadFile("com i dlit.ini"), settings) << "the file is only read";
  }
}

TEST_F(DaemonTest, APortErrorAtTheStartIsLoggedAsForAnySwitching) {
  sim.serial.AddPort(6);
  Start(Settings("7", "0") + "[start]\r\nstate=on\r\n");
  Advance(1000);
  EXPECT_TRUE(sim.serial.Writes().empty());
  EXPECT_EQ(Count("Port error on COM7"), 1) << All();
  EXPECT_FALSE(daemon->Scheme().StateLamp.IsLit());
}

TEST_F(DaemonTest, SighupReadsTheStartStateAgainAndWarnsAboutABadOne) {
  sim.serial.AddPort(6);
  Start(Settings("6", "0"));
  sim.WriteFile("com i dlit.ini", Settings("6", "0") + "[start]\r\nstate=last\r\n");
  daemon->ReadSettingsAgain();
  EXPECT_EQ(Count("Settings read again: port COM6 (/dev/ttyTEST6), pulse 0 (stays on until switched off), start "
                  "state last."),
            1)
      << All();
  sim.WriteFile("com i dlit.ini", Settings("6", "0") + "[start]\r\nstate=maybe\r\n");
  daemon->ReadSettingsAgain();
  EXPECT_EQ(Count("[start] state=\"maybe\""), 1) << All();
  Advance(2000);
  EXPECT_TRUE(sim.serial.Writes().empty()) << "reading again switches nothing";
}

// The order at a stop: the state file says "off" only once "ATH" has gone
// out; while the line is on-hook nothing is sent at all.
TEST_F(DaemonTest, AStopSaysOffOnlyAfterTheLineIsOnHook) {
  class Ordered : public platform::sim::SimLampState {
   public:
    Ordered(platform::sim::SimPlatform& sim) : SimLampState(sim.loop), sim_(sim) {}
    platform::Status Publish(bool on, const std::string& since, const std::string& error) override {
      writesBefore.emplace_back(on, sim_.serial.Writes().size());
      return SimLampState::Publish(on, since, error);
    }
    std::vector<std::pair<bool, std::size_t>> writesBefore;

   private:
    platform::sim::SimPlatform& sim_;
  } ordered(sim);
  platform::Install({&sim.loop, &ui, &sim.serial, &sim.profiles, &sim.restart, &ordered});
  sim.serial.AddPort(6);
  Start(Settings("6", "0"));
  Request();
  Advance(1500);
  ASSERT_TRUE(daemon->Scheme().StateLamp.IsLit());
  daemon->Stop("SIGTERM");
  daemon.reset();
  ASSERT_EQ(Writes(), (std::vector<std::string>{"ATH1\r", "ATH\r"}));
  ASSERT_FALSE(ordered.writesBefore.empty());
  EXPECT_EQ(ordered.writesBefore.back(), std::make_pair(false, std::size_t{2})) << "off after the ATH";
  for (const auto& [on, writes] : ordered.writesBefore)
    if (!on) {
      EXPECT_NE(writes, 1u) << "no \"off\" while the line was still off-hook";
    }

  // Switched off before the stop: nothing more is sent.
  core::ResetProcessState();
  sim.serial.events.clear();
  Start(Settings("6", "0"));
  Request();
  Advance(1500);
  Request();
  Advance(1500);
  ASSERT_EQ(Writes(), (std::vector<std::string>{"ATH1\r", "ATH\r"}));
  daemon->Stop("SIGTERM");
  daemon.reset();
  EXPECT_EQ(Writes(), (std::vector<std::string>{"ATH1\r", "ATH\r"}));
  platform::Install({});
}

// The port opened, but its line settings were refused: the log names the call
// and the system's cause, not a guess, while the status line reads as the
// window shows it.
TEST_F(DaemonTest, ARefusedLineSettingIsLoggedWithItsCause) {
  sim.serial.AddPort(6);
  sim.serial.failSetState = true;
  sim.serial.cause = platform::PosixError("tcsetattr /dev/ttyUSB0", EIO);
  Start(Settings("6", "0"));
  Request();
  Advance(1500);
  EXPECT_EQ(Count("Port error on COM6: tcsetattr /dev/ttyUSB0: Input/output error. The status line reads: "
                  "\"COM-порт указан неверно. Нажмите \"Сброс\" и введите другой порт.\""),
            1)
      << All();
}

// Under a Russian locale the cause is Russian too, inside the Russian sentence.
TEST_F(DaemonTest, TheCauseIsInTheLanguageOfTheLog) {
  sim.serial.AddPort(6);
  sim.serial.failSetState = true;
  sim.serial.cause = platform::PosixError("tcsetattr /dev/ttyUSB0", EIO);
  Start(Settings("6", "0"), /*russian=*/true);
  Request();
  Advance(1500);
  EXPECT_EQ(Count("Ошибка порта COM6: tcsetattr /dev/ttyUSB0: ошибка ввода-вывода."), 1) << All();
  EXPECT_EQ(DaemonLog(true, nullptr).Cause(ENOENT), "нет такого файла или папки");
  EXPECT_EQ(DaemonLog(false, nullptr).Cause(ENOENT), "No such file or directory");
}

// "Works again" is said once, for the switching that ends the fault, and a
// switching's cause is its own: a later one without a cause says none.
TEST_F(DaemonTest, RecoveryAndCausesAreSaidOnlyForTheirOwnSwitching) {
  Start(Settings("7", "0"));
  Request();
  Advance(1500);
  ASSERT_EQ(Count("Port error on COM7"), 1) << All();
  sim.serial.AddPort(7);
  Advance(1500);  // the pending request, now on a port that works
  ASSERT_EQ(Count("Switched on by a request (vr.ini)."), 1) << All();
  daemon->Scheme().SwitchButton.Control().Click();  // no request, no pulse
  Advance(1500);
  Request();
  Advance(1500);
  EXPECT_EQ(Count("Port COM7 works again."), 1) << All();
  EXPECT_EQ(Count("Switched off."), 1) << "the click's switching has no cause of its own\n" << All();
  EXPECT_EQ(Count("Switched on by a request (vr.ini)."), 2) << All();
}

// The USB adapter pulled out while the device is on: the off half checks no
// write and the lamp shows off, but the failed "ATH\r" and its cause are in
// the log and in the state file's error for other programs, until a write
// works again.
TEST_F(DaemonTest, AnAdapterPulledOutWhileOnIsLoggedAndPublished) {
  platform::posix::PosixSerialPorts ports(sim.Folder());
  platform::Install({&sim.loop, &ui, &ports, &sim.profiles, &sim.restart, &sim.lampState});
  UnpluggedPort port(sim.Folder());
  Start(Settings("6", "0"));
  Request();
  Advance(1500);
  ASSERT_EQ(port.Received(), "ATH1\r");
  port.Unplug();
  Request();
  Advance(1500);
  EXPECT_FALSE(daemon->Scheme().StateLamp.IsLit());
  EXPECT_EQ(Count("The command to switch off did not reach the modem on COM6: write " + sim.Folder() +
                  "ports/com6: Input/output error."),
            1)
      << All();
  EXPECT_EQ(Count("Switched off by a request (vr.ini)."), 1) << All();
  ASSERT_NE(sim.lampState.Current(), nullptr);
  EXPECT_FALSE(sim.lampState.Current()->on);
  EXPECT_EQ(sim.lampState.Current()->error,
            "Команда не записана в COM-порт: write " + sim.Folder() + "ports/com6: ошибка ввода-вывода.");
  daemon.reset();
}

// The command line: every refusal says what is wrong with the argument.
TEST(DaemonCommandLine, ReadsTheOptionsAndSaysWhatIsWrong) {
  struct Case {
    std::vector<std::string> args;
    const char* error;   // "" when good
    const char* folder;  // the folder taken, or null
    bool help, version;
  };
  const Case cases[] = {
      {{}, "", nullptr, false, false},
      {{"--folder", "/srv/m"}, "", "/srv/m", false, false},
      {{"--folder=/srv/m"}, "", "/srv/m", false, false},
      {{"--folder", "a", "--folder", "b"}, "", "b", false, false},
      {{"-h"}, "", nullptr, true, false},
      {{"--version"}, "", nullptr, false, true},
      {{"--folder"}, "option --folder needs a value", nullptr, false, false},
      {{"--folder="}, "--folder has an empty value", nullptr, false, false},
      {{"--folder", ""}, "--folder has an empty value", nullptr, false, false},
      {{"--bogus"}, "unknown argument \"--bogus\"", nullptr, false, false},
      {{"--help=x"}, "unknown argument \"--help=x\"", nullptr, false, false},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += " [" + a + "]";
    SCOPED_TRACE(shown);
    modemswitchd::CommandLine line;
    EXPECT_EQ(modemswitchd::ParseCommandLine(c.args, line, false), c.error);
    if (*c.error) continue;
    EXPECT_EQ(line.folder.value_or("(none)"), c.folder ? c.folder : "(none)");
    EXPECT_EQ(line.help, c.help);
    EXPECT_EQ(line.version, c.version);
  }
  modemswitchd::CommandLine line;
  EXPECT_EQ(modemswitchd::ParseCommandLine({"--folder"}, line, true), "после --folder нужно значение");
  const std::string help = modemswitchd::Usage(false);
  EXPECT_NE(help.find("--folder DIR"), std::string::npos) << help;
  EXPECT_NE(help.find("--version"), std::string::npos) << help;
}

}  // namespace
