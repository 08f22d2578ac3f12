// The settings file and the request file through the running program.

#include "tests/modemswitch_test_fixture.h"

using std::string;
using std::vector;

TEST_F(ModemSwitchTest, MissingSettingsFileGivesEmptyFieldsAndTypingCreatesIt) {
  Start();
  EXPECT_EQ(Ctl(app->PortEdit).Text(), "");
  EXPECT_EQ(Ctl(app->DurationEdit).Text(), "");
  EXPECT_FALSE(sim.FileExists("com i dlit.ini"));  // reading creates nothing
  Ctl(app->PortEdit).Type("3");
  EXPECT_EQ(sim.ReadFile("com i dlit.ini"), "[params]\r\np1=3\r\n");
  Ctl(app->DurationEdit).Type("15");
  EXPECT_EQ(sim.ReadFile("com i dlit.ini"), "[params]\r\np1=3\r\np2=15\r\n");
}

TEST_F(ModemSwitchTest, EveryKeystrokeRewritesItsKeyDownToAnEmptyValue) {
  StartWith("12", "5");
  vector<string> seen;
  auto& edit = Ctl(app->PortEdit);
  edit.Backspace();
  seen.push_back(sim.ReadFile("com i dlit.ini"));
  edit.Backspace();
  seen.push_back(sim.ReadFile("com i dlit.ini"));
  EXPECT_EQ(seen, (vector<string>{"[params]\r\np1=1\r\np2=5\r\n", "[params]\r\np1=\r\np2=5\r\n"}));
}

TEST_F(ModemSwitchTest, LoadingAtStartWritesNothingAndOtherContentSurvivesWrites) {
  const string original =
      "; written by hand\n[other]\nkey = kept\n\n[PARAMS]\nP1 = \"7\"\nzzz\np2=  2,5  \n[tail]\nx=1";
  sim.WriteFile("com i dlit.ini", original);
  Start();
  EXPECT_EQ(Ctl(app->PortEdit).Text(), "7");
  EXPECT_EQ(Ctl(app->DurationEdit).Text(), "2,5");
  EXPECT_EQ(sim.ReadFile("com i dlit.ini"), original);
  Ctl(app->PortEdit).Type("1");
  const string after = sim.ReadFile("com i dlit.ini");
  EXPECT_NE(after.find("; written by hand\n[other]\nkey = kept\n\n[PARAMS]\n"), string::npos) << after;
  EXPECT_NE(after.find("71"), string::npos) << after;
  EXPECT_NE(after.find("zzz\np2=  2,5  \n[tail]\nx=1"), string::npos) << after;
}

TEST_F(ModemSwitchTest, The3000CharacterValueIsReadAsItsFirst2047) {
  const string longValue(3000, '7');
  StartWith("6", longValue);
  EXPECT_EQ(Ctl(app->DurationEdit).Text(), longValue.substr(0, 2047));
}

TEST_F(ModemSwitchTest, RequestsSwitchWithinOnePollAndAreDeletedAfterTheSwitching) {
  for (const char* request : {"1", "5", "12abc"}) {
    SCOPED_TRACE(request);
    app.reset();
    core::ResetProcessState();
    sim.serial.events.clear();
    sim.serial.AddPort(6);
    StartWith("6", "0");
    const std::int64_t t0 = Now();
    sim.WriteFile("vr.ini", string("[znah]\r\np1=") + request + "\r\n");
    Advance(999);
    EXPECT_TRUE(Writes().empty());
    Advance(1);  // the poll at t0 + 1000 toggles
    Advance(400);
    ASSERT_EQ(sim.serial.Writes().size(), 1u);
    EXPECT_EQ(sim.serial.Writes()[0].timeMs - t0, 1200);
    EXPECT_TRUE(LampLit());
    EXPECT_EQ(sim.ReadFile("vr.ini"), "[znah]\r\n");  // acknowledged
    Advance(10000);
    EXPECT_EQ(sim.serial.Writes().size(), 1u);  // one request, one toggle
    // A second request while on switches off.
    sim.WriteFile("vr.ini", "[znah]\r\np1=1\r\n");
    Advance(1400);
    EXPECT_FALSE(LampLit());
    EXPECT_EQ(sim.ReadFile("vr.ini"), "[znah]\r\n");
  }
}

TEST_F(ModemSwitchTest, NonRequestsDoNothingAndStayUntilAnySwitching) {
  for (const char* value : {"0", "-3", "abc"}) {
    SCOPED_TRACE(value);
    app.reset();
    core::ResetProcessState();
    sim.serial.events.clear();
    sim.serial.AddPort(6);
    StartWith("6", "0");
    const string content = string("[znah]\r\np1=") + value + "\r\n";
    sim.WriteFile("vr.ini", content);
    Advance(5000);
    EXPECT_TRUE(Writes().empty());
    EXPECT_EQ(sim.ReadFile("vr.ini"), content);
    ClickSwitch();  // a switching of any origin deletes the key
    Advance(1000);
    EXPECT_EQ(sim.ReadFile("vr.ini"), "[znah]\r\n");
  }
}

TEST_F(ModemSwitchTest, NoRequestFileChangesNothing) {
  sim.serial.AddPort(6);
  StartWith("6", "0");
  Advance(30000);
  EXPECT_TRUE(sim.serial.events.empty());
  EXPECT_FALSE(sim.FileExists("vr.ini"));
  ClickSwitch();
  Advance(1000);
  EXPECT_FALSE(sim.FileExists("vr.ini"));  // deleting a key of a missing file creates nothing
}

TEST_F(ModemSwitchTest, ARequestAfterAPortFaultIsDeletedOneSecondLater) {
  StartWith("6", "0");  // no port
  sim.WriteFile("vr.ini", "[znah]\r\np1=1\r\n");
  Advance(1400);
  EXPECT_EQ(Status(), kPortError);
  EXPECT_EQ(sim.ReadFile("vr.ini"), "[znah]\r\np1=1\r\n");
  Advance(1000);  // the next poll toggles again: "on" is reported without switching
  EXPECT_EQ(sim.ReadFile("vr.ini"), "[znah]\r\n");
}

// A change of the request file, as the system reports it, runs the poll
// timer's own look at once: "ATH1\r" goes out the same 200 ms after the look
// as after a tick, and the key is deleted after the switching. The writer's
// several events, late ones and modemswitch's own deletion of the key are
// all changes too: one request still toggles the lamp once. The look once a
// second goes on as before.
TEST_F(ModemSwitchTest, ARequestIsActedOnWhenTheFileChanges) {
  struct Case {
    const char* name;
    std::vector<std::int64_t> changesAfter;  // ms after the request, each reported once more
  };
  const Case cases[] = {
      {"one notification", {}},
      {"a burst from a writer that truncates, writes and closes", {0, 0, 1}},
      {"late ones while the switching runs", {50, 150, 250, 350}},
      {"the deletion of the key, and after the lamp is on", {400, 401, 450, 600}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app.reset();
    core::ResetProcessState();
    sim.serial.events.clear();
    sim.serial.AddPort(6);
    StartWith("6", "0");
    ASSERT_EQ(sim.loop.LiveWatches(), 1);
    Advance(250);  // a quarter of a second after a poll
    const std::int64_t t0 = Now();
    sim.WriteFile("vr.ini", "[znah]\r\np1=1\r\n");
    EXPECT_EQ(sim.loop.ReportChange(sim.Folder(), "vr.ini"), 1);
    for (std::int64_t at : c.changesAfter) {
      AdvanceTo(t0 + at);
      sim.loop.ReportChange(sim.Folder(), "vr.ini");
    }
    AdvanceTo(t0 + 5000);
    EXPECT_EQ(Writes(), std::vector<std::string>{std::to_string(t0 + 200) + " ATH1\\r"});
    EXPECT_TRUE(LampLit());
    EXPECT_EQ(sim.ReadFile("vr.ini"), "[znah]\r\n");
  }
}

// A request written in the last step of a switching, after the key's
// deletion and before the step timer halts, finds the sequencer busy; the
// look made once more 150 ms after the change acts on it, instead of the
// next tick.
TEST_F(ModemSwitchTest, ARequestWrittenAsASwitchingEndsIsActedOnSoon) {
  sim.serial.AddPort(6);
  StartWith("6", "0");
  Advance(250);
  const std::int64_t t0 = Now();
  sim.WriteFile("vr.ini", "[znah]\r\np1=1\r\n");
  sim.loop.ReportChange(sim.Folder(), "vr.ini");
  AdvanceTo(t0 + 400);  // switched on, the key deleted; the step timer halts at t0 + 500
  ASSERT_TRUE(LampLit());
  sim.loop.ReportChange(sim.Folder(), "vr.ini");  // the deletion
  AdvanceTo(t0 + 450);
  sim.WriteFile("vr.ini", "[znah]\r\np1=1\r\n");
  sim.loop.ReportChange(sim.Folder(), "vr.ini");
  AdvanceTo(t0 + 5000);
  // The look at t0 + 600 toggles: "ATH\r" two steps later, before the tick
  // at t0 + 750 would have.
  EXPECT_EQ(Writes(), (std::vector<std::string>{std::to_string(t0 + 200) + " ATH1\\r",
                                                std::to_string(t0 + 800) + " ATH\\r"}));
  EXPECT_FALSE(LampLit());
  EXPECT_EQ(sim.ReadFile("vr.ini"), "[znah]\r\n");
}

TEST_F(ModemSwitchTest, AChangeThatAsksForNothingDoesNothing) {
  sim.serial.AddPort(6);
  StartWith("6", "0");
  for (const char* content : {"[znah]\r\np1=0\r\n", "[znah]\r\n", "[other]\r\np1=1\r\n"}) {
    SCOPED_TRACE(content);
    sim.WriteFile("vr.ini", content);
    sim.loop.ReportChange(sim.Folder(), "vr.ini");
    Advance(3000);
    EXPECT_TRUE(Writes().empty());
    EXPECT_EQ(sim.ReadFile("vr.ini"), content);
  }
  // A change of another file of the folder is no change of this one.
  EXPECT_EQ(sim.loop.ReportChange(sim.Folder(), "com i dlit.ini"), 0);
}

// Without change notifications (a backend without them, a network share)
// the look once a second does it alone, as before.
TEST_F(ModemSwitchTest, WithoutNotificationsTheLookOnceASecondDoesIt) {
  sim.loop.reportsChanges = false;
  sim.serial.AddPort(6);
  StartWith("6", "0");
  EXPECT_EQ(sim.loop.LiveWatches(), 0);
  Advance(250);
  const std::int64_t t0 = Now();
  sim.WriteFile("vr.ini", "[znah]\r\np1=1\r\n");
  EXPECT_EQ(sim.loop.ReportChange(sim.Folder(), "vr.ini"), 0);
  AdvanceTo(t0 + 5000);
  EXPECT_EQ(Writes(), std::vector<std::string>{std::to_string(t0 + 750 + 200) + " ATH1\\r"});
}

// The watch lives with the program: none is left once it is gone.
TEST_F(ModemSwitchTest, TheWatchEndsWithTheProgram) {
  StartWith("6", "0");
  EXPECT_EQ(sim.loop.LiveWatches(), 1);
  app.reset();
  EXPECT_EQ(sim.loop.LiveWatches(), 0);
  EXPECT_EQ(sim.loop.ReportChange(sim.Folder(), "vr.ini"), 0);
}
