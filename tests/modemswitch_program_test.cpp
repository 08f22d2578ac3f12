// The entry, the About window, focus navigation and tear-down.

#include <algorithm>

#include "modemswitch/program.h"
#include "tests/modemswitch_test_fixture.h"

using platform::sim::SimUi;
using std::string;
using std::vector;

TEST_F(ModemSwitchTest, InfoSwitchShowsOnlyItsMessage) {
  const char* argv[] = {"modemswitch", "/ih"};
  EXPECT_EQ(modemswitch::RunModemSwitch(2, argv), 0);
  ASSERT_EQ(sim.ui.messages.size(), 1u);
  EXPECT_EQ(core::Cp1251ToUtf8(sim.ui.messages[0].text), "Сделано в SchemeKit.");
  EXPECT_EQ(sim.ui.messages[0].title, "SchemeKit Info");
  EXPECT_EQ(sim.ui.liveControls, 0);
  EXPECT_TRUE(sim.ui.destroyed.empty());  // no window was ever created
  EXPECT_TRUE(sim.serial.events.empty());
  EXPECT_FALSE(sim.FileExists("com i dlit.ini"));
  EXPECT_EQ(sim.loop.LiveTimers(), 0);
}

TEST_F(ModemSwitchTest, OtherArgumentsStartTheProgram) {
  for (vector<const char*> argv : {vector<const char*>{"m", "/IH"}, {"m", "ih"}, {"m", "/ih "}, {"m", "x", "/ih"}, {"m"}}) {
    core::ResetProcessState();
    sim.ui.messages.clear();
    bool shown = false;
    sim.loop.script = [&] {
      shown = !sim.ui.windows.empty() && sim.ui.windows[0]->visible;
      sim.ui.windows[0]->RequestClose();
    };
    EXPECT_EQ(modemswitch::RunModemSwitch(static_cast<int>(argv.size()), argv.data()), 0);
    EXPECT_TRUE(shown) << argv.back();
    EXPECT_TRUE(sim.ui.messages.empty());
    EXPECT_EQ(sim.ui.liveControls, 0);
    EXPECT_EQ(sim.loop.LiveTimers(), 0);
  }
}

TEST_F(ModemSwitchTest, MainWindowLayoutAndTexts) {
  Start();
  auto& w = MainWin();
  EXPECT_EQ(w.windowSpec.rect, (platform::Rect{0, 0, 652, 317}));
  EXPECT_EQ(core::Cp1251ToUtf8(w.windowSpec.caption), "tarvik-компьютер включает и выключает устройство через модем");
  EXPECT_EQ(w.windowSpec.iconResource, "ICON0");
  EXPECT_EQ(w.windowSpec.borderStyle, platform::BorderStyle::Sizeable);
  EXPECT_TRUE(w.focusNavigation);
  struct Expect {
    elements::VisualElement* e;
    platform::ControlKind kind;
    platform::Rect rect;
    const char* text;
    int points;
  } controls[] = {
      {&app->PortLabel, platform::ControlKind::Label, {20, 15, 370, 62}, "Номер СОМ-порта, к которому подключен модем", 14},
      {&app->PortEdit, platform::ControlKind::Edit, {400, 30, 55, 30}, "", 14},
      {&app->DurationLabel, platform::ControlKind::Label, {20, 90, 356, 42}, "Длительность импульса, с", 14},
      {&app->DurationEdit, platform::ControlKind::Edit, {400, 90, 55, 30}, "", 14},
      {&app->StatusLabel, platform::ControlKind::Label, {10, 140, 589, 54}, "", 14},
      {&app->AboutButton, platform::ControlKind::Button, {10, 210, 160, 50}, "O программе ", 12},
      {&app->ResetButton, platform::ControlKind::Button, {220, 210, 115, 50}, "Сброс", 12},
      {&app->SwitchButton, platform::ControlKind::Button, {370, 210, 120, 50}, "Включить", 12},
      {&app->StateLamp, platform::ControlKind::Lamp, {525, 215, 35, 35}, "", 8},
  };
  for (const auto& c : controls) {
    auto& n = Ctl(*c.e);
    SCOPED_TRACE(c.text);
    EXPECT_EQ(n.desc.kind, c.kind);
    EXPECT_EQ(n.desc.rect, c.rect);
    EXPECT_EQ(core::Cp1251ToUtf8(n.Text()), c.text);
    EXPECT_EQ(n.desc.font.FontSize, c.points);
    EXPECT_EQ(n.parent, &w);
  }
  EXPECT_EQ(Ctl(app->AboutButton).Text()[0], 'O');  // Latin
  EXPECT_EQ(Ctl(app->PortLabel).Text().substr(6, 3), core::Text("СОМ"));  // Cyrillic
  EXPECT_EQ(Ctl(app->PortEdit).desc.color, platform::kWindowBackground);
  EXPECT_EQ(Ctl(app->PortEdit).desc.alignment, platform::TextAlignment::Centre);
  EXPECT_EQ(Ctl(app->PortEdit).desc.edge, platform::Edge::Sunken);
  const string hint = "Врнмя в секундах на которое происходит включение. При значении \"0\" включено постоянно до выключения";
  EXPECT_EQ(core::Cp1251ToUtf8(Ctl(app->DurationLabel).desc.hint), hint);
  EXPECT_EQ(core::Cp1251ToUtf8(Ctl(app->DurationEdit).desc.hint), hint);
  EXPECT_EQ(Ctl(app->PortEdit).desc.hint, "");
}

TEST_F(ModemSwitchTest, TabAndArrowKeysMoveTheFocusInCreationOrder) {
  Start();
  auto& w = MainWin();
  // Focusable controls in creation order: SwitchButton, PortEdit, AboutButton,
  // DurationEdit, ResetButton.
  vector<platform::sim::SimNode*> order = {&Ctl(app->SwitchButton), &Ctl(app->PortEdit), &Ctl(app->AboutButton),
                                           &Ctl(app->DurationEdit), &Ctl(app->ResetButton)};
  w.focused = order[0];
  for (int i = 1; i <= 5; ++i) {
    w.PressKey(platform::NavKey::Tab);
    EXPECT_EQ(w.focused, order[i % 5]) << i;
  }
  w.PressKey(platform::NavKey::ShiftTab);
  EXPECT_EQ(w.focused, order[4]);
  w.focused = order[1];  // in an edit box Left and Right move the caret only
  w.PressKey(platform::NavKey::Right);
  EXPECT_EQ(w.focused, order[1]);
  w.PressKey(platform::NavKey::Down);
  EXPECT_EQ(w.focused, order[2]);
  w.PressKey(platform::NavKey::Right);  // on a button they move the focus
  EXPECT_EQ(w.focused, order[3]);
  w.PressKey(platform::NavKey::PageUp);
  EXPECT_EQ(w.focused, order[2]);
}

TEST_F(ModemSwitchTest, AboutWindowShowsHidesAndShowsAgain) {
  Start();
  auto& about = AboutWin();
  EXPECT_FALSE(about.visible);
  EXPECT_EQ(about.windowSpec.rect, (platform::Rect{35, 105, 808, 625}));
  EXPECT_EQ(core::Cp1251ToUtf8(about.windowSpec.caption), "О программе");
  EXPECT_EQ(about.windowSpec.owner, &app->MainWindow.NativeWindow());
  EXPECT_EQ(about.windowSpec.iconResource, "ABOUT");  // not built in: the owner's icon shows
  Ctl(app->AboutButton).Click();
  EXPECT_TRUE(about.visible);
  EXPECT_EQ(sim.ui.active, &about);
  Ctl(app->AboutButton).Click();  // again: to the front
  EXPECT_TRUE(about.visible);
  about.RequestClose();
  EXPECT_FALSE(about.visible);
  EXPECT_FALSE(about.destroyed);
  EXPECT_EQ(sim.ui.active, &MainWin());
  Ctl(app->AboutButton).Click();
  EXPECT_TRUE(about.visible);
  // What it holds.
  EXPECT_EQ(core::Cp1251ToUtf8(Ctl(About().ReferenceLabel).Text()),
            "Более подробно о настройке программы и вариантах её применения изложено в \r\nжурнале \"Волнар\".\r\n\r\n");
  auto& panel = *static_cast<modemswitch::PicturePanelScheme*>(About().PicturePanelHost.Scheme());
  EXPECT_EQ(Ctl(panel.DiagramImage).desc.bitmapResource, "BITMAP0");
  EXPECT_EQ(Ctl(panel.DiagramImage).desc.rect, (platform::Rect{35, 10, 710, 410}));
  EXPECT_EQ(Ctl(panel.DiagramImage).parent, &Ctl(panel.PicturePanel));
  EXPECT_EQ(Ctl(panel.PicturePanel).parent, &about);
  EXPECT_EQ(About().MainControl, &About().AboutForm);
}

TEST_F(ModemSwitchTest, ClosingTheMainWindowClosesBothAndTearsDownInReverseOrder) {
  sim.serial.AddPort(6);
  StartWith("6", "0");
  ClickSwitch();
  Advance(1000);  // on, port open
  Ctl(app->AboutButton).Click();
  MainWin().RequestClose();
  EXPECT_FALSE(AboutWin().visible);
  EXPECT_FALSE(core::LinksLive());
  EXPECT_TRUE(sim.loop.QuitRequested());
  Advance(10000);  // ticks after the close change nothing
  const auto writesBefore = sim.serial.Writes().size();
  sim.ui.destroyed.clear();
  app.reset();
  // The line was off-hook: "ATH" before the port closes, and nothing else.
  ASSERT_EQ(sim.serial.Writes().size(), writesBefore + 1);
  EXPECT_EQ(sim.serial.Writes().back().bytes, "ATH\r");
  EXPECT_EQ(sim.serial.liveHandles, 0);                 // the port is closed
  EXPECT_EQ(sim.loop.LiveTimers(), 0);
  EXPECT_EQ(sim.ui.liveControls, 0);
  // The About window's controls go first, the main window last.
  ASSERT_FALSE(sim.ui.destroyed.empty());
  EXPECT_EQ(core::Cp1251ToUtf8(sim.ui.destroyed.back()), "tarvik-компьютер включает и выключает устройство через модем");
  auto pos = [&](const string& utf8) {
    return std::find(sim.ui.destroyed.begin(), sim.ui.destroyed.end(), core::Text(utf8)) - sim.ui.destroyed.begin();
  };
  EXPECT_LT(pos("О программе"), pos("Сброс"));
  EXPECT_LT(pos("Сброс"), pos("Включить"));
}

TEST_F(ModemSwitchTest, LinksAreInertWhileTheSchemeIsBuilt) {
  sim.WriteFile("com i dlit.ini", "[params]\r\np1=6\r\n");
  app = std::make_unique<modemswitch::MainScheme>();
  // Before start-up nothing has run: the fields are empty, nothing is polled.
  EXPECT_EQ(Ctl(app->PortEdit).Text(), "");
  Ctl(app->SwitchButton).Click();
  Advance(5000);
  EXPECT_TRUE(sim.serial.events.empty());
  EXPECT_EQ(sim.loop.RunningTimers(), 0);
  core::StartScheme();
  EXPECT_EQ(Ctl(app->PortEdit).Text(), "6");
}
