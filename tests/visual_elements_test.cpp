#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cp1251.h"
#include "core/start_actions.h"
#include "elements/button.h"
#include "elements/edit.h"
#include "elements/label.h"
#include "elements/lamp.h"
#include "elements/main_form.h"
#include "elements/panel.h"
#include "tests/sim_fixture.h"

using core::Value;
using platform::sim::SimUi;

namespace {
struct Recorder : core::Element {
  std::vector<Value> got;
  void Receive(Value& v, std::uint16_t) { got.push_back(v); }
  Value answer;
  void Answer(Value& v, std::uint16_t) { v = answer; }
};

elements::MainForm::Settings FormAt(int left, bool visible = true) {
  return {.Visual = {.Left = left, .Top = 0, .Width = 300, .Height = 200, .Color = platform::kButtonFace,
                     .Visible = visible}};
}
}  // namespace

class VisualElementsTest : public SimTest {};

TEST_F(VisualElementsTest, ButtonClickSendsClickValueAndSetCaptionConverts) {
  elements::MainForm form(nullptr, FormAt(0));
  elements::Button button(form, {.Visual = {.Left = 1, .Top = 2, .Width = 3, .Height = 4}, .Caption = "A",
                                 .ClickValue = Value::Integer(7)});
  Recorder r;
  button.OnClick = core::To<&Recorder::Receive>(r);
  auto& control = SimUi::Of(button.Control());
  EXPECT_EQ(control.desc.rect, (platform::Rect{1, 2, 3, 4}));
  EXPECT_EQ(control.desc.color, platform::kButtonFace);  // taken from the window
  control.Click();
  ASSERT_EQ(r.got.size(), 1u);
  EXPECT_EQ(r.got[0].integer, 7);
  Value v = Value::Integer(-12);
  button.SetCaption(v, 0);
  EXPECT_EQ(control.Text(), "-12");
}

TEST_F(VisualElementsTest, EditReportsUserChangesOnlyAndAnswersItsText) {
  elements::MainForm form(nullptr, FormAt(0));
  elements::Edit edit(form, {.Visual = {.Width = 55, .Height = 30}, .InitialText = "x", .Alignment = 2});
  Recorder changes;
  edit.OnChange = core::To<&Recorder::Receive>(changes);
  auto& control = SimUi::Of(edit.Control());
  EXPECT_EQ(control.desc.alignment, platform::TextAlignment::Centre);
  Value set = Value::String("12");
  edit.SetText(set, 1);  // not a user change
  EXPECT_TRUE(changes.got.empty());
  EXPECT_TRUE(set.IsNull());  // the arrived value was consumed
  control.Type("3");
  control.Backspace();
  control.Backspace();
  ASSERT_EQ(changes.got.size(), 3u);
  EXPECT_EQ(changes.got[0].text, "123");
  EXPECT_EQ(changes.got[1].text, "12");
  EXPECT_EQ(changes.got[2].text, "1");
  EXPECT_EQ(changes.got[2].kind, core::ValueKind::String);
  Value pulled = core::PullValue(core::To<&elements::Edit::CurrentText>(edit));
  EXPECT_EQ(pulled.kind, core::ValueKind::String);
  EXPECT_EQ(pulled.text, "1");
}

TEST_F(VisualElementsTest, LabelSetTextNullClearsIntegerShowsDecimal) {
  elements::MainForm form(nullptr, FormAt(0));
  elements::Label label(form, {.Visual = {.Width = 10, .Height = 10}, .Caption = "start"});
  auto& control = SimUi::Of(label.Control());
  EXPECT_EQ(control.Text(), "start");
  Value n = Value::Integer(3);
  label.SetText(n, 0);
  EXPECT_EQ(control.Text(), "3");
  Value null;
  label.SetText(null, 0);
  EXPECT_EQ(control.Text(), "");
}

TEST_F(VisualElementsTest, LampSwitchesOnceAndHandsOverItsState) {
  elements::MainForm form(nullptr, FormAt(0));
  elements::Lamp lamp(form, {.Visual = {.Width = 35, .Height = 35}});
  Recorder changes;
  lamp.OnChange = core::To<&Recorder::Receive>(changes);
  auto& control = SimUi::Of(lamp.Control());
  core::FireLinkNull(core::To<&elements::Lamp::TurnOff>(lamp));  // already unlit
  EXPECT_TRUE(changes.got.empty());
  EXPECT_EQ(control.invalidations, 0);
  core::FireLinkNull(core::To<&elements::Lamp::TurnOn>(lamp));
  core::FireLinkNull(core::To<&elements::Lamp::TurnOn>(lamp));  // already lit
  core::FireLinkNull(core::To<&elements::Lamp::TurnOff>(lamp));
  ASSERT_EQ(changes.got.size(), 2u);
  EXPECT_EQ(changes.got[0].integer, 1);
  EXPECT_EQ(changes.got[1].integer, 0);
  EXPECT_EQ(control.invalidations, 2);
}

TEST_F(VisualElementsTest, LampDrawing) {
  elements::MainForm form(nullptr, FormAt(0));
  elements::Lamp round(form, {.Visual = {.Width = 35, .Height = 35}, .OnColor = platform::Rgb(255, 0, 0),
                              .OffColor = platform::Rgb(128, 0, 0), .RimColor = platform::kWhite});
  auto& control = SimUi::Of(round.Control());
  std::vector<std::string> unlit = control.Paint();
  ASSERT_GE(unlit.size(), 5u);
  EXPECT_EQ(unlit[0], "FillEllipse 0,0,35x35 000080");  // 0x00BBGGRR: dark red
  EXPECT_EQ(unlit[1], "Arc 0,0,35x35 35,0 0,35 808080 w1");  // grey upper left rim
  EXPECT_EQ(unlit[2], "Arc 0,0,35x35 0,35 35,0 FFFFFF w1");  // white lower right rim
  EXPECT_NE(unlit[3].find(" 000080 "), std::string::npos);   // highlight in OffColor ...
  EXPECT_NE(unlit[4].find(" 0000FF "), std::string::npos);   // ... and OnColor
  core::FireLinkNull(core::To<&elements::Lamp::TurnOn>(round));
  std::vector<std::string> lit = control.Paint();
  EXPECT_EQ(lit[0], "FillEllipse 0,0,35x35 0000FF");
  EXPECT_NE(lit[3].find(" FFFFFF "), std::string::npos);  // RimColor
  EXPECT_NE(lit[4].find(" FFFFFF "), std::string::npos);  // white

  elements::Lamp square(form, {.Visual = {.Width = 20, .Height = 10}, .Square = true, .Rim3D = false});
  EXPECT_EQ(SimUi::Of(square.Control()).Paint(), (std::vector<std::string>{"FillRect 0,0,20x10 000080"}));
  elements::Lamp squareRim(form, {.Visual = {.Width = 20, .Height = 10}, .Square = true, .Rim3D = true});
  std::vector<std::string> rim = SimUi::Of(squareRim.Control()).Paint();
  EXPECT_EQ(rim[0], "FillRect 0,0,20x10 000080");
  for (std::size_t i = 1; i < rim.size(); ++i) EXPECT_EQ(rim[i].rfind("Line ", 0), 0u) << rim[i];
}

TEST_F(VisualElementsTest, WindowStartActionFiresOnStartBeforeShowing) {
  core::ResetProcessState();
  elements::MainForm main(nullptr, FormAt(0));
  elements::MainForm hidden(&main, FormAt(50, false));
  auto& w = SimUi::Of(main.NativeWindow());
  bool visibleAtStart = true;
  struct StartProbe : core::Element {
    StartProbe(platform::sim::SimWindow* win, bool* v) : w(win), visible(v) {}
    platform::sim::SimWindow* w;
    bool* visible;
    void OnStart(Value&, std::uint16_t) { *visible = w->visible; }
  } probe(&w, &visibleAtStart);
  main.OnStart = core::To<&StartProbe::OnStart>(probe);
  EXPECT_FALSE(w.visible);  // created invisible
  core::StartScheme();
  EXPECT_FALSE(visibleAtStart);
  EXPECT_TRUE(w.visible);
  EXPECT_FALSE(SimUi::Of(hidden.NativeWindow()).visible);
  EXPECT_TRUE(main.IsMainWindow());
  EXPECT_FALSE(hidden.IsMainWindow());
  EXPECT_EQ(SimUi::Of(hidden.NativeWindow()).windowSpec.owner, &main.NativeWindow());
}

TEST_F(VisualElementsTest, SecondaryWindowShowsHidesAndClosingOnlyHidesIt) {
  core::ResetProcessState();
  elements::MainForm main(nullptr, FormAt(0));
  elements::MainForm about(&main, FormAt(50, false));
  Recorder closes;
  about.OnClose = core::To<&Recorder::Receive>(closes);
  core::StartScheme();
  auto& mw = SimUi::Of(main.NativeWindow());
  auto& aw = SimUi::Of(about.NativeWindow());
  EXPECT_EQ(sim.ui.active, &mw);
  core::FireLinkNull(core::To<&elements::MainForm::SetVisible>(about));
  EXPECT_TRUE(aw.visible);
  EXPECT_EQ(sim.ui.active, &aw);
  aw.RequestClose();
  EXPECT_FALSE(aw.visible);
  EXPECT_FALSE(aw.destroyed);
  EXPECT_EQ(sim.ui.active, &mw);  // the remembered window is active again
  EXPECT_TRUE(closes.got.empty());
  EXPECT_TRUE(core::LinksLive());
  // The Integer 0 hides; anything else shows.
  core::FireLink(core::To<&elements::MainForm::SetVisible>(about), Value::String("0"));
  EXPECT_TRUE(aw.visible);
  core::FireLink(core::To<&elements::MainForm::SetVisible>(about), Value::Integer(0));
  EXPECT_FALSE(aw.visible);
}

TEST_F(VisualElementsTest, ClosingTheMainWindow) {
  core::ResetProcessState();
  elements::MainForm main(nullptr, FormAt(0));
  elements::MainForm about(&main, FormAt(50, false));
  std::vector<std::string> order;
  struct Probe : core::Element {
    Probe(std::vector<std::string>* o, platform::sim::SimWindow* a, Value r) : order(o), about(a), refuse(r) {}
    std::vector<std::string>* order;
    platform::sim::SimWindow* about;
    Value refuse;
    void CanClose(Value& v, std::uint16_t) { v = refuse; }
    void OnClose(Value&, std::uint16_t) {
      order->push_back(std::string("OnClose, about ") + (about->visible ? "shown" : "hidden") +
                       ", links " + (core::LinksLive() ? "live" : "inert"));
    }
  } probe(&order, &SimUi::Of(about.NativeWindow()), Value::String("1"));
  main.CanClose = core::To<&Probe::CanClose>(probe);
  main.OnClose = core::To<&Probe::OnClose>(probe);
  core::StartScheme();
  core::FireLinkNull(core::To<&elements::MainForm::SetVisible>(about));
  auto& mw = SimUi::Of(main.NativeWindow());
  mw.RequestClose();  // refused: CanClose answers "1"
  EXPECT_TRUE(order.empty());
  EXPECT_FALSE(sim.loop.QuitRequested());
  probe.refuse = Value::String("0x");  // converts to 0
  mw.RequestClose();
  EXPECT_EQ(order, (std::vector<std::string>{"OnClose, about hidden, links live"}));
  EXPECT_FALSE(core::LinksLive());
  EXPECT_TRUE(mw.destroyed);
  EXPECT_TRUE(sim.loop.QuitRequested());
}

TEST_F(VisualElementsTest, PanelCarriesItsFrameAndChildren) {
  elements::MainForm form(nullptr, FormAt(0));
  elements::Panel panel(form, {.Visual = {.Left = 10, .Top = 65, .Width = 771, .Height = 435},
                               .BevelInner = 2, .BorderWidth = 1});
  elements::Label inside(panel, {.Visual = {.Left = 35, .Top = 10, .Width = 5, .Height = 5}});
  auto& p = SimUi::Of(panel.Control());
  EXPECT_EQ(p.desc.bevelInner, platform::Bevel::Raised);
  EXPECT_EQ(p.desc.bevelOuter, platform::Bevel::Off);
  EXPECT_EQ(p.desc.borderWidth, 1);
  EXPECT_EQ(p.desc.frameStyle, platform::FrameStyle::Plain);
  ASSERT_EQ(p.children.size(), 1u);
  EXPECT_EQ(p.children[0], &SimUi::Of(inside.Control()));
  elements::Panel framed(form, {.Visual = {.Width = 9, .Height = 9}, .FrameStyle = 1});
  EXPECT_EQ(SimUi::Of(framed.Control()).desc.frameStyle, platform::FrameStyle::Bordered);
}

// A setting outside its list still reaches the backend as one of the kinds
// it knows: the window keeps the sizeable frame and shows normally, a control
// gets no edge and left-aligned text, a panel no bevel and no window border.
TEST_F(VisualElementsTest, SettingsOutsideTheirListsGetTheirPlainMeaning) {
  struct Case {
    int setting;
    platform::BorderStyle border;
    platform::WindowState state;
    platform::Edge edge;
    platform::TextAlignment alignment;
    platform::Bevel bevel;
  };
  const Case cases[] = {
      {-1, platform::BorderStyle::Sizeable, platform::WindowState::Normal, platform::Edge::Flat,
       platform::TextAlignment::Left, platform::Bevel::Off},
      {3, platform::BorderStyle::Fixed, platform::WindowState::Normal, platform::Edge::Flat,
       platform::TextAlignment::Left, platform::Bevel::Off},
      {10, platform::BorderStyle::Sizeable, platform::WindowState::Normal, platform::Edge::Flat,
       platform::TextAlignment::Left, platform::Bevel::Off},
      {1000, platform::BorderStyle::Sizeable, platform::WindowState::Normal, platform::Edge::Flat,
       platform::TextAlignment::Left, platform::Bevel::Off},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("setting " + std::to_string(c.setting));
    elements::MainForm::Settings s = FormAt(0);
    s.BorderStyle = c.setting;
    s.WindowState = c.setting;
    elements::MainForm form(nullptr, s);
    elements::Edit edit(form, {.Visual = {.Width = 55, .Height = 30, .Edge = c.setting}, .Alignment = c.setting});
    elements::Panel panel(form,
                          {.Visual = {.Width = 9, .Height = 9},
                           .BevelOuter = c.setting,
                           .BevelInner = c.setting,
                           .FrameStyle = c.setting});
    const platform::WindowSpec& w = SimUi::Of(form.NativeWindow()).windowSpec;
    EXPECT_EQ(w.borderStyle, c.border);
    EXPECT_EQ(w.windowState, c.state);
    EXPECT_EQ(SimUi::Of(edit.Control()).desc.edge, c.edge);
    EXPECT_EQ(SimUi::Of(edit.Control()).desc.alignment, c.alignment);
    EXPECT_EQ(SimUi::Of(panel.Control()).desc.bevelOuter, c.bevel);
    EXPECT_EQ(SimUi::Of(panel.Control()).desc.bevelInner, c.bevel);
    EXPECT_EQ(SimUi::Of(panel.Control()).desc.frameStyle, platform::FrameStyle::Plain);
  }
}
