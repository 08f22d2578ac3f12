/*
 * Runs the restart countdown on a simulated platform and checks what the user sees, which restart
 * steps are recorded and what is still alive afterwards. Most tests call Start first, which builds
 * the scheme and then starts it, and then move the simulated clock by hand and read the labels,
 * the window and the recorded steps. The last test calls RunRebootTimer instead, so the program
 * creates its own objects and the test acts from a script inside the loop.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/cp1251.h"
#include "core/start_actions.h"
#include "platform/sim/sim_platform.h"
#include "reboottimer/countdown_scheme.h"
#include "reboottimer/program.h"

using platform::sim::SimUi;
using std::string;
using std::vector;

class RebootTimerTest : public ::testing::Test {
 protected:
  // Declared before app, so it is built first and destroyed last: the scheme never outlives the
  // platform it runs on.
  platform::sim::SimPlatform sim;
  std::unique_ptr<reboottimer::CountdownScheme> app;

  void Start() {
    app = std::make_unique<reboottimer::CountdownScheme>();
    core::StartScheme();
  }
  string Number() { return SimUi::Of(app->CountLabel.Control()).Text(); }
  vector<string> Steps() const {
    vector<string> r;
    for (const auto& s : sim.restart.steps) r.push_back(std::to_string(s.timeMs) + " " + s.what);
    return r;
  }
  platform::sim::SimWindow& Win() { return SimUi::Of(app->CountdownWindow.NativeWindow()); }
};

TEST_F(RebootTimerTest, CountsThreeTwoOneAndAsksOnceAtThreeSeconds) {
  Start();
  EXPECT_TRUE(Win().visible);
  vector<string> shown;
  for (int t = 0; t <= 5000; t += 500) {
    sim.loop.AdvanceTo(t);
    shown.push_back(std::to_string(t) + ":" + Number());
  }
  // The label stays empty until the first tick at 1000 ms. The restart is asked for at the tick
  // that shows 1, at 3000 ms, not a second after it.
  EXPECT_EQ(shown, (vector<string>{"0:", "500:", "1000:3", "1500:3", "2000:2", "2500:2", "3000:1", "3500:1", "4000:1",
                                   "4500:1", "5000:1"}));
  EXPECT_EQ(Steps(), (vector<string>{"3000 SeShutdownPrivilege on", "3000 restart 2", "3000 SeShutdownPrivilege off"}));
  sim.loop.Advance(60000);
  EXPECT_EQ(sim.restart.steps.size(), 3u);
  EXPECT_EQ(sim.loop.RunningTimers(), 0);
}

TEST_F(RebootTimerTest, EveryClickAsksAtOnceAndTheCountdownGoesOn) {
  Start();
  sim.loop.AdvanceTo(1500);
  auto& button = SimUi::Of(app->RestartButton.Control());
  button.Click();
  button.Click();
  // One request records three steps (privilege on, restart, privilege off), so two clicks give
  // six, and the restarts stand at indexes 1 and 4.
  EXPECT_EQ(sim.restart.steps.size(), 6u);
  EXPECT_EQ(Steps()[1], "1500 restart 2");
  EXPECT_EQ(Steps()[4], "1500 restart 2");
  sim.loop.AdvanceTo(3000);
  EXPECT_EQ(Number(), "1");
  EXPECT_EQ(sim.restart.steps.size(), 9u);  // the end of the count asks again
}

TEST_F(RebootTimerTest, ClosingAtTwoCancels) {
  Start();
  sim.loop.AdvanceTo(2500);
  EXPECT_EQ(Number(), "2");
  Win().RequestClose();
  EXPECT_TRUE(sim.loop.QuitRequested());
  sim.loop.Advance(10000);  // a tick that would come after the close fires nothing
  EXPECT_TRUE(sim.restart.steps.empty());
  EXPECT_EQ(Number(), "2");
}

TEST_F(RebootTimerTest, WindowAndControls) {
  Start();
  EXPECT_EQ(Win().windowSpec.rect, (platform::Rect{0, 0, 285, 123}));
  EXPECT_EQ(core::Cp1251ToUtf8(Win().windowSpec.caption), "перезагрузка");
  EXPECT_EQ(Win().windowSpec.iconResource, "ICON0");
  EXPECT_EQ(Win().windowSpec.borderStyle, platform::BorderStyle::Sizeable);
  auto& button = SimUi::Of(app->RestartButton.Control());
  EXPECT_EQ(button.desc.rect, (platform::Rect{0, 5, 120, 70}));
  EXPECT_EQ(core::Cp1251ToUtf8(button.Text()), "Перезагрузка");
  EXPECT_EQ(button.desc.font.FontName, "Arial");
  EXPECT_EQ(button.desc.font.FontCharset, 204);
  auto& in = SimUi::Of(app->InLabel.Control());
  auto& sec = SimUi::Of(app->SecondsLabel.Control());
  EXPECT_EQ(core::Cp1251ToUtf8(in.Text()), "Через");
  EXPECT_EQ(core::Cp1251ToUtf8(sec.Text()), "сек.");
  EXPECT_EQ(in.desc.font.FontStyle, platform::kBold);
  EXPECT_EQ(in.desc.hint, sec.desc.hint);
  EXPECT_EQ(core::Cp1251ToUtf8(in.desc.hint),
            "Врнмя в секундах на которое происходит включение. При значении \"0\" включено постоянно до выключения");
  EXPECT_EQ(SimUi::Of(app->CountLabel.Control()).desc.hint, "");
  EXPECT_EQ(SimUi::Of(app->CountLabel.Control()).desc.rect, (platform::Rect{180, 20, 31, 32}));
}

TEST_F(RebootTimerTest, EntryInfoSwitchAndNormalRun) {
  const char* ih[] = {"reboottimer", "/ih"};
  EXPECT_EQ(reboottimer::RunRebootTimer(2, ih), 0);
  ASSERT_EQ(sim.ui.messages.size(), 1u);
  EXPECT_EQ(core::Cp1251ToUtf8(sim.ui.messages[0].text), "Сделано в SchemeKit.");
  EXPECT_EQ(sim.ui.messages[0].title, "SchemeKit Info");
  // Nothing was destroyed, so the switch ended the run before any window came and went.
  EXPECT_TRUE(sim.ui.destroyed.empty());
  EXPECT_TRUE(sim.restart.steps.empty());

  const char* other[] = {"reboottimer", "/IH"};
  // RunRebootTimer returns only when its loop ends, so the closing has to be set up beforehand. It
  // comes at 2500 ms, ahead of the tick at 3000 that would ask for the restart.
  sim.loop.script = [&] {
    sim.loop.Advance(2500);
    sim.ui.windows[0]->RequestClose();
  };
  EXPECT_EQ(reboottimer::RunRebootTimer(2, other), 0);
  EXPECT_TRUE(sim.restart.steps.empty());
  EXPECT_EQ(sim.ui.liveControls, 0);
  EXPECT_EQ(sim.loop.LiveTimers(), 0);
}
