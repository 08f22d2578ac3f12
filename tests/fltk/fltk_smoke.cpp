// A window like the modem switch's main window and one like its About
// window, on the FLTK backend, for looking at and for driving under Xvfb.
// What the user does comes out on stdout, one event a line:
//   ready | click <control> | change <control> <text> | text <control> <text>
//   activate <window> | deactivate <window> | close <window> | tick <n> <offset ms>
//
//   fltk_smoke                 the two windows; the About button shows the second
//   fltk_smoke --about         both windows at once
//   fltk_smoke --timer-check   30 ticks of a 100 ms timer, each with its offset
//                              from the grid, then the largest offset; exits
//   fltk_smoke --message       the "/ih" message box; exits when dismissed
//   fltk_smoke --slow-tick-check  a 100 ms timer whose every tick takes 40 ms
//                              (as a tick that writes a file and redraws), a
//                              timer due just after those ticks and one started
//                              at the end of such a tick; reports how late the
//                              latter two come; exits
//   fltk_smoke --edges         a frameless window at 0,0 with three empty edit
//                              boxes 80 x 30 at 10,10, 110,10 and 210,10 with
//                              Edge 0 (sunken), 1 (flat) and 2 (default)
//   fltk_smoke --lifetimes     first a window destroyed under its live panel,
//                              label and edit box, which then go on working
//                              on nothing ("orphans ok"); then a frameless
//                              window at 0,0 whose edit box (10,10 120 x 30)
//                              and button (10,60 120 x 30), both with a hint,
//                              each destroy themselves from their own
//                              callback: typing, a click; exits after both
//   --exit-after <seconds>     ends the program after that long in any mode

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/cp1251.h"
#include "platform/fltk/fltk_loop.h"
#include "platform/fltk/fltk_ui.h"
#include "platform/platform.h"
#include "platform/resources.h"

namespace {

using platform::Color;
using platform::ControlKind;
using platform::ControlSpec;
using platform::FontSpec;
using platform::Rect;
using platform::Rgb;

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// ---- resources made on the spot -----------------------------------------------

void Put16(std::vector<std::uint8_t>& v, unsigned x) {
  v.push_back(x & 0xFF);
  v.push_back((x >> 8) & 0xFF);
}
void Put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}
void PutInfoHeader(std::vector<std::uint8_t>& v, int w, int h, int bits, std::uint32_t imageSize) {
  Put32(v, 40);
  Put32(v, static_cast<std::uint32_t>(w));
  Put32(v, static_cast<std::uint32_t>(h));
  Put16(v, 1);
  Put16(v, static_cast<unsigned>(bits));
  Put32(v, 0);
  Put32(v, imageSize);
  Put32(v, 3780);
  Put32(v, 3780);
  Put32(v, 0);
  Put32(v, 0);
}

// A 32-bit icon image: a green power symbol on a round dark plate.
std::vector<std::uint8_t> IconDib(int side) {
  std::vector<std::uint8_t> v;
  const std::uint32_t maskStride = ((side + 31) / 32) * 4;
  PutInfoHeader(v, side, side * 2, 32, static_cast<std::uint32_t>(side * side * 4 + maskStride * side));
  const double c = (side - 1) / 2.0, r = side / 2.0;
  for (int y = side - 1; y >= 0; --y)
    for (int x = 0; x < side; ++x) {
      const double dx = x - c, dy = y - c, d = std::sqrt(dx * dx + dy * dy);
      double alpha = std::clamp(r - d, 0.0, 1.0);
      std::uint8_t R = 40, G = 48, B = 60;
      const double ring = std::abs(d - r * 0.55);
      const bool gap = dy < 0 && std::abs(dx) < r * 0.28;
      const bool bar = std::abs(dx) < r * 0.09 && dy < 0 && dy > -r * 0.75;
      if ((ring < r * 0.09 && !gap) || bar) R = 80, G = 220, B = 90;
      v.push_back(B), v.push_back(G), v.push_back(R), v.push_back(static_cast<std::uint8_t>(alpha * 255));
    }
  v.insert(v.end(), maskStride * side, 0);
  return v;
}

std::vector<std::uint8_t> MakeIco() {
  const int sides[] = {150, 32, 16};
  std::vector<std::vector<std::uint8_t>> images;
  for (int s : sides) images.push_back(IconDib(s));
  std::vector<std::uint8_t> v;
  Put16(v, 0);
  Put16(v, 1);
  Put16(v, 3);
  std::uint32_t offset = 6 + 16 * 3;
  for (int i = 0; i < 3; ++i) {
    v.push_back(static_cast<std::uint8_t>(sides[i] >= 256 ? 0 : sides[i]));
    v.push_back(static_cast<std::uint8_t>(sides[i] >= 256 ? 0 : sides[i]));
    v.push_back(0), v.push_back(0);
    Put16(v, 1);
    Put16(v, 32);
    Put32(v, static_cast<std::uint32_t>(images[i].size()));
    Put32(v, offset);
    offset += static_cast<std::uint32_t>(images[i].size());
  }
  for (auto& img : images) v.insert(v.end(), img.begin(), img.end());
  return v;
}

// A 663 x 412 line drawing in black on white, 24 bits, bottom-up, no file
// header: the line pair with arrows, a relay coil, its contact and a lamp.
std::vector<std::uint8_t> MakeDiagram() {
  const int W = 663, H = 412;
  std::vector<std::uint8_t> px(static_cast<std::size_t>(W) * H, 255);  // grey levels, top-down
  auto dot = [&](int x, int y) {
    if (x >= 0 && y >= 0 && x < W && y < H) px[static_cast<std::size_t>(y) * W + x] = 0;
  };
  auto thick = [&](int x, int y) {
    dot(x, y), dot(x + 1, y), dot(x, y + 1), dot(x + 1, y + 1);
  };
  auto line = [&](int x0, int y0, int x1, int y1, int dash = 0) {
    const int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int i = 0; i <= n; ++i) {
      if (dash && (i / dash) % 2) continue;
      thick(x0 + (x1 - x0) * i / std::max(n, 1), y0 + (y1 - y0) * i / std::max(n, 1));
    }
  };
  auto arrow = [&](int x, int y, int dir) {
    line(x, y, x - 14 * dir, y - 7);
    line(x, y, x - 14 * dir, y + 7);
  };
  auto circle = [&](int cx, int cy, int r) {
    for (int a = 0; a < 720; ++a) thick(cx + static_cast<int>(r * std::cos(a * M_PI / 360)),
                                         cy + static_cast<int>(r * std::sin(a * M_PI / 360)));
  };
  // the line pair
  line(40, 60, 620, 60);
  arrow(40, 60, -1), arrow(620, 60, 1);
  line(40, 120, 290, 120);
  line(330, 120, 620, 120);
  arrow(40, 120, -1), arrow(620, 120, 1);
  // relay coil K1
  line(290, 95, 330, 95), line(290, 95, 290, 170), line(330, 95, 330, 170), line(290, 170, 330, 170);
  // the 12 V source on the left: two plates
  line(120, 105, 120, 135), line(132, 112, 132, 128);
  // dashed link to the contact
  line(310, 170, 310, 250, 6);
  // contact and lamp circuit
  line(60, 250, 280, 250), line(280, 250, 330, 232), line(340, 250, 470, 250);
  arrow(60, 250, -1);
  line(60, 330, 470, 330);
  arrow(60, 330, -1);
  line(470, 250, 470, 265), line(470, 315, 470, 330);
  circle(470, 290, 25);
  line(452, 272, 488, 308), line(488, 272, 452, 308);
  std::vector<std::uint8_t> v;
  const int stride = ((W * 3 + 3) / 4) * 4;
  PutInfoHeader(v, W, H, 24, static_cast<std::uint32_t>(stride * H));
  for (int y = H - 1; y >= 0; --y) {
    for (int x = 0; x < W; ++x) {
      const std::uint8_t g = px[static_cast<std::size_t>(y) * W + x];
      v.push_back(g), v.push_back(g), v.push_back(g);
    }
    v.insert(v.end(), stride - W * 3, 0);
  }
  return v;
}

// ---- the lamp -------------------------------------------------------------------

// A round lamp with a three-dimensional rim, drawn with arcs.
void PaintLamp(platform::Canvas& c, const Rect& r, bool lit) {
  const Color on = Rgb(255, 0, 0), off = Rgb(128, 0, 0), rim = Rgb(255, 255, 255);
  const Color grey = Rgb(128, 128, 128), white = Rgb(255, 255, 255);
  c.FillEllipse(r, lit ? on : off);
  const int right = r.left + r.width, bottom = r.top + r.height;
  // outer rim: shadow on the upper left, light on the lower right
  c.Arc(r, right, r.top, r.left, bottom, grey, 1);
  c.Arc(r, r.left, bottom, right, r.top, white, 1);
  // the highlight inside, towards the upper left
  const Rect inner{r.left + 4, r.top + 4, r.width - 8, r.height - 8};
  c.Arc(inner, inner.left + inner.width / 2, inner.top, inner.left, inner.top + inner.height / 2,
        lit ? rim : off, 2);
  c.Arc(inner, inner.left + inner.width / 2, inner.top + inner.height, inner.left + inner.width,
        inner.top + inner.height / 2, lit ? white : on, 1);
}

FontSpec Arial(int size) {
  return FontSpec{.FontName = "Arial", .FontSize = size, .FontStyle = platform::kBold, .FontCharset = 204};
}

}  // namespace

int main(int argc, char** argv) {
  bool about = false, timerCheck = false, message = false, slowTickCheck = false, edges = false, lifetimes = false;
  double exitAfter = 0;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--about")) about = true;
    else if (!std::strcmp(argv[i], "--timer-check")) timerCheck = true;
    else if (!std::strcmp(argv[i], "--message")) message = true;
    else if (!std::strcmp(argv[i], "--slow-tick-check")) slowTickCheck = true;
    else if (!std::strcmp(argv[i], "--edges")) edges = true;
    else if (!std::strcmp(argv[i], "--lifetimes")) lifetimes = true;
    else if (!std::strcmp(argv[i], "--exit-after") && i + 1 < argc) exitAfter = std::atof(argv[++i]);
  }

  static const std::vector<std::uint8_t> ico = MakeIco();
  static const std::vector<std::uint8_t> bmp = MakeDiagram();
  static const platform::EmbeddedResource table[] = {{"ICON0", ico.data(), ico.size()},
                                                     {"BITMAP0", bmp.data(), bmp.size()}};
  platform::RegisterResources(table, 2);

  platform::fltk::FltkLoop loop;
  platform::fltk::FltkUi ui;
  platform::Install(platform::Services{.loop = &loop, .ui = &ui});
  ui.Initialise();

  std::unique_ptr<platform::WindowTimer> exitTimer;
  if (exitAfter > 0) {
    exitTimer = loop.NewTimer([&] {
      if (message) std::_Exit(3);  // the box runs its own loop
      loop.Quit();
    });
    exitTimer->Start(static_cast<int>(exitAfter * 1000));
  }

  if (message) {
    ui.ShowMessage(core::Text("Сделано в SchemeKit."), "SchemeKit Info");
    Say("message done");
    return 0;
  }

  if (edges) {
    platform::WindowSpec edgesWindow;
    edgesWindow.rect = {0, 0, 310, 50};
    edgesWindow.caption = "edges";
    edgesWindow.borderStyle = platform::BorderStyle::Borderless;
    auto window = ui.NewWindow(edgesWindow);
    std::vector<std::unique_ptr<platform::Control>> boxes;
    const platform::Edge kinds[] = {platform::Edge::Sunken, platform::Edge::Flat, platform::Edge::Default};
    for (int i = 0; i < 3; ++i) {
      ControlSpec s;
      s.kind = ControlKind::Edit;
      s.rect = {10 + 100 * i, 10, 80, 30};
      s.color = platform::kWindowBackground;
      s.alignment = platform::TextAlignment::Centre;  // the caret stays clear of the edges
      s.edge = kinds[i];
      boxes.push_back(ui.NewControl(*window, s));
    }
    window->Show();
    Say("ready");
    loop.Run();
    boxes.clear();
    window->Destroy();
    return 0;
  }

  if (lifetimes) {
    // FLTK deletes a window's widgets with it, later, from its loop; the
    // controls stay, and must neither touch their gone widgets nor lose
    // their texts.
    platform::WindowSpec doomedSpec;
    doomedSpec.rect = {400, 0, 300, 120};
    doomedSpec.caption = "doomed";
    auto doomed = ui.NewWindow(doomedSpec);
    auto holder = ui.NewControl(*doomed, ControlSpec{.kind = ControlKind::Panel, .rect = {0, 0, 200, 80}});
    auto label = ui.NewControl(*holder, ControlSpec{.kind = ControlKind::Label, .rect = {5, 5, 90, 20}, .text = "l"});
    auto orphanEdit =
        ui.NewControl(*doomed, ControlSpec{.kind = ControlKind::Edit, .rect = {5, 85, 90, 25}, .text = "e"});
    doomed->Show();
    doomed->Destroy();
    auto pump = loop.NewTimer([&] { loop.Quit(); });
    pump->Start(100);
    loop.Run();
    pump->Stop();
    label->SetText("label after");
    orphanEdit->SetText("edit after");
    holder->SetVisible(false);
    holder->Invalidate();
    if (label->GetText() == "label after" && orphanEdit->GetText() == "edit after" && !holder->IsVisible())
      Say("orphans ok");
    else
      Say("orphans wrong: " + label->GetText() + " | " + orphanEdit->GetText());
    label.reset(), orphanEdit.reset(), holder.reset();

    // A control destroyed from inside its own widget's callback: the widget
    // goes on in its handler and is deleted later, and must not reach the
    // control any more (the hint is asked for after the callback).
    platform::WindowSpec layout;
    layout.rect = {0, 0, 300, 120};
    layout.caption = "lifetimes";
    layout.borderStyle = platform::BorderStyle::Borderless;
    auto window = ui.NewWindow(layout);
    std::unique_ptr<platform::Control> edit = ui.NewControl(
        *window, ControlSpec{.kind = ControlKind::Edit, .rect = {10, 10, 120, 30}, .text = "a", .hint = "edit"});
    std::unique_ptr<platform::Control> button = ui.NewControl(
        *window, ControlSpec{.kind = ControlKind::Button, .rect = {10, 60, 120, 30}, .text = "gone", .hint = "button"});
    // Each callback goes with its control: what it needs afterwards it
    // takes out of its captures first.
    edit->onChange = [&](const std::string& text) {
      Say("change edit " + text);
      edit.reset();
      Say("edit gone");
    };
    button->onClick = [&] {
      platform::fltk::FltkLoop& quitting = loop;
      Say("click button");
      button.reset();
      Say("button gone");
      quitting.Quit();
    };
    window->Show();
    Say("ready");
    loop.Run();
    edit.reset();
    window->Destroy();
    return 0;
  }

  if (timerCheck) {
    int n = 0;
    double worst = 0;
    const double start = platform::fltk::FltkLoop::PreciseNowMs();
    std::unique_ptr<platform::WindowTimer> timer;
    timer = loop.NewTimer([&] {
      ++n;
      const double offset = platform::fltk::FltkLoop::PreciseNowMs() - start - n * 100.0;
      worst = std::max(worst, std::abs(offset));
      char line[64];
      std::snprintf(line, sizeof line, "tick %d %.2f", n, offset);
      Say(line);
      if (n == 30) {
        timer->Stop();
        loop.Quit();
      }
    });
    timer->Start(100);
    loop.Run();
    char line[64];
    std::snprintf(line, sizeof line, "timer ticks=%d max_offset_ms=%.2f", n, worst);
    Say(line);
    return 0;
  }

  if (slowTickCheck) {
    // A slow timer whose every tick takes 40 ms, and a quick one on a grid
    // 60 ms behind it, so that its ticks fall due just after the slow ticks
    // end: they must come on time all the same. At its fifth tick, after the
    // slow work, the slow timer starts a third one: that one's first tick is
    // due 100 ms after the tick that started it was due, not 100 ms after
    // the slow work ended.
    using platform::fltk::FltkLoop;
    int slowTicks = 0;
    std::vector<double> quickOffsets;
    double chainedDue = 0, chained = -1;
    std::unique_ptr<platform::WindowTimer> slow, quick, third;
    const double slowStart = FltkLoop::PreciseNowMs();
    double quickStart = 0;
    third = loop.NewTimer([&] {
      chained = FltkLoop::PreciseNowMs() - chainedDue;
      third->Stop();
    });
    quick = loop.NewTimer([&] {
      quickOffsets.push_back(FltkLoop::PreciseNowMs() - quickStart - 100.0 * (quickOffsets.size() + 1));
    });
    slow = loop.NewTimer([&] {
      ++slowTicks;
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
      if (slowTicks == 5) {
        chainedDue = slowStart + 600.0;
        third->Start(100);
      }
      if (slowTicks == 12) loop.Quit();
    });
    slow->Start(100);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    quickStart = FltkLoop::PreciseNowMs();
    quick->Start(100);
    loop.Run();
    std::vector<double> sorted = quickOffsets;
    std::sort(sorted.begin(), sorted.end());
    char line[128];
    std::snprintf(line, sizeof line, "slow quick_ticks=%zu quick_median_offset_ms=%.2f chained_offset_ms=%.2f",
                  sorted.size(), sorted.empty() ? -1.0 : sorted[sorted.size() / 2], chained);
    Say(line);
    return 0;
  }

  // ---- the main window ----
  platform::WindowSpec mainSpec;
  mainSpec.rect = {0, 0, 652, 317};
  mainSpec.caption = core::Text("tarvik-компьютер включает и выключает устройство через модем");
  mainSpec.iconResource = "ICON0";
  auto main = ui.NewWindow(mainSpec);

  auto control = [&](platform::Control& parent, ControlKind kind, Rect rect, const std::string& text,
                     FontSpec font) {
    ControlSpec s;
    s.kind = kind;
    s.rect = rect;
    s.text = text;
    s.font = font;
    return ui.NewControl(parent, s);
  };
  const std::string hint = core::Text(
      "Врнмя в секундах на которое происходит включение. При значении \"0\" включено постоянно до выключения");

  auto switchButton = control(*main, ControlKind::Button, {370, 210, 120, 50}, core::Text("Включить"), Arial(12));
  ControlSpec editSpec;
  editSpec.kind = ControlKind::Edit;
  editSpec.font = Arial(14);
  editSpec.color = platform::kWindowBackground;
  editSpec.edge = platform::Edge::Sunken;
  editSpec.alignment = platform::TextAlignment::Centre;
  editSpec.rect = {400, 30, 55, 30};
  auto portEdit = ui.NewControl(*main, editSpec);
  ControlSpec durationLabelSpec;
  durationLabelSpec.kind = ControlKind::Label;
  durationLabelSpec.rect = {20, 90, 356, 42};
  durationLabelSpec.text = core::Text("Длительность импульса, с");
  durationLabelSpec.font = Arial(14);
  durationLabelSpec.hint = hint;
  auto durationLabel = ui.NewControl(*main, durationLabelSpec);
  auto aboutButton = control(*main, ControlKind::Button, {10, 210, 160, 50}, core::Text("O программе "), Arial(12));
  editSpec.rect = {400, 90, 55, 30};
  editSpec.hint = hint;
  editSpec.text = "3";
  auto durationEdit = ui.NewControl(*main, editSpec);
  auto portLabel = control(*main, ControlKind::Label, {20, 15, 370, 62},
                           core::Text("Номер СОМ-порта, к которому подключен модем"), Arial(14));
  ControlSpec lampSpec;
  lampSpec.kind = ControlKind::Lamp;
  lampSpec.rect = {525, 215, 35, 35};
  auto lamp = ui.NewControl(*main, lampSpec);
  FontSpec red = Arial(14);
  red.FontColor = Rgb(255, 0, 0);
  auto statusLabel = control(*main, ControlKind::Label, {10, 140, 589, 54}, "", red);
  auto resetButton = control(*main, ControlKind::Button, {220, 210, 115, 50}, core::Text("Сброс"), Arial(12));

  bool lit = false;
  lamp->onPaint = [&](platform::Canvas& c, const Rect& r) { PaintLamp(c, r, lit); };
  auto shown = [](const std::string& cp1251) { return core::Cp1251ToUtf8(cp1251); };
  portEdit->onChange = [&](const std::string& t) { Say("change PortEdit " + shown(t)); };
  durationEdit->onChange = [&](const std::string& t) { Say("change DurationEdit " + shown(t)); };

  // ---- the About window ----
  platform::WindowSpec aboutSpec;
  aboutSpec.rect = {35, 105, 808, 625};
  aboutSpec.caption = core::Text("О программе");
  aboutSpec.iconResource = "ABOUT";  // not there: the owner's icon
  aboutSpec.owner = main.get();
  auto aboutWindow = ui.NewWindow(aboutSpec);
  auto description = control(*aboutWindow, ControlKind::Label, {20, 10, 728, 73},
                             core::Text("Программа включения выключения исполнительного устройства \r\nс "
                                        "использованием в качестве устройства сопряжения \r\nаналогового модема. "
                                        "\r\n\r\n\r\n\r\n"),
                             Arial(12));
  auto reference = control(*aboutWindow, ControlKind::Label, {15, 505, 717, 83},
                           core::Text("Более подробно о настройке программы и вариантах её применения изложено в "
                                      "\r\nжурнале \"Волнар\".\r\n\r\n"),
                           Arial(10));
  ControlSpec panelSpec;
  panelSpec.kind = ControlKind::Panel;
  panelSpec.rect = {10, 65, 771, 435};
  panelSpec.bevelInner = platform::Bevel::Raised;
  panelSpec.borderWidth = 1;
  auto panel = ui.NewControl(*aboutWindow, panelSpec);
  ControlSpec imageSpec;
  imageSpec.kind = ControlKind::Image;
  imageSpec.rect = {35, 10, 710, 410};
  imageSpec.bitmapResource = "BITMAP0";
  auto image = ui.NewControl(*panel, imageSpec);

  // ---- what the user does ----
  switchButton->onClick = [&] {
    Say("click SwitchButton");
    lit = !lit;
    lamp->Invalidate();
    switchButton->SetText(core::Text(lit ? "Отключить" : "Включить"));
    statusLabel->SetText(lit ? core::Text("COM-порт указан неверно. Нажмите \"Сброс\" и введите другой порт.") : "");
  };
  resetButton->onClick = [&] {
    Say("click ResetButton");
    statusLabel->SetText("");
    durationEdit->SetText("7");
    Say("text DurationEdit " + shown(durationEdit->GetText()));
  };
  aboutButton->onClick = [&] {
    Say("click AboutButton");
    aboutWindow->Show();
  };
  main->onCloseRequest = [&] {
    Say("close main");
    aboutWindow->Hide();
    loop.Quit();
  };
  aboutWindow->onCloseRequest = [&] {
    Say("close about");
    aboutWindow->Hide();
    main->Activate();
  };
  main->onActivate = [] { Say("activate main"); };
  main->onDeactivate = [] { Say("deactivate main"); };
  aboutWindow->onActivate = [] { Say("activate about"); };
  aboutWindow->onDeactivate = [] { Say("deactivate about"); };
  main->EnableFocusNavigation();
  aboutWindow->EnableFocusNavigation();

  main->Show();
  if (about) aboutWindow->Show();
  Say("ready");
  loop.Run();

  // Children first, then the windows, as the schemes tear down.
  image.reset(), panel.reset(), reference.reset(), description.reset();
  aboutWindow->Destroy();
  resetButton.reset(), statusLabel.reset(), lamp.reset(), portLabel.reset(), durationEdit.reset();
  aboutButton.reset(), durationLabel.reset(), portEdit.reset(), switchButton.reset();
  main->Destroy();
  return 0;
}
