/*
 * Declares the countdown window as one scheme whose members are the controls and the logic parts,
 * each set up by its own initialiser. The constructor then links them, so the flow runs from
 * window to timer, from timer to counter and label, and from button or timer through the hub to
 * the restart. Controls take CountdownWindow as parent, so it has to stay declared before them.
 */
#pragma once
// The reboottimer window: "Через", a number and "сек."; the number counts 3,
// 2, 1 once a second from the moment the window is shown, and the end of the
// count, like every click on "Перезагрузка", asks the system to restart.

#include "core/hub.h"
#include "core/sub_scheme.h"
#include "elements/button.h"
#include "elements/counter.h"
#include "elements/label.h"
#include "elements/simple_form.h"
#include "elements/timer.h"
#include "core/cp1251.h"
#include "reboottimer/system_restart.h"

namespace reboottimer {

class CountdownScheme : public core::SchemeBase {
 public:
  CountdownScheme();

  static platform::FontSpec SansSerifBold8() {
    return {.FontName = "MS Sans Serif", .FontSize = 8, .FontStyle = platform::kBold, .FontColor = platform::kBlack,
            .FontCharset = 1};
  }
  // Static, since the label initialisers call it while the scheme is still being built; InLabel
  // and SecondsLabel share the text.
  static std::string Hint();

  elements::SimpleForm CountdownWindow{
      {.Visual = {.Left = 0, .Top = 0, .Width = 285, .Height = 123, .Color = platform::kButtonFace,
                  .Font = {.FontName = "MS Sans Serif", .FontSize = 8, .FontStyle = 0, .FontColor = platform::kBlack,
                           .FontCharset = 1},
                  .ParentFont = false, .Visible = true, .Enabled = true, .Cursor = 0, .TabOrder = 0, .Edge = 1},
       .Caption = core::Text("перезагрузка"),
       .BorderStyle = 2,
       .Icon = "ICON0",
       .NoTaskbarButton = false,
       .DragAnywhere = false}};
  elements::Button RestartButton{
      CountdownWindow,
      {.Visual = {.Left = 0, .Top = 5, .Width = 120, .Height = 70, .Color = platform::kButtonFace,
                  .Font = {.FontName = "Arial", .FontSize = 8, .FontStyle = 0, .FontColor = platform::kBlack,
                           .FontCharset = 204},
                  .Edge = 1},
       .Caption = core::Text("Перезагрузка"),
       .IsDefault = false}};
  // With Force off the restart request carries the flag value 2 alone.
  SystemRestart Restarter{{.Force = false}};
  elements::Label InLabel{CountdownWindow,
                          {.Visual = {.Left = 130, .Top = 20, .Width = 41, .Height = 27, .Color = platform::kButtonFace,
                                      .Font = SansSerifBold8(), .Edge = 1, .Hint = Hint()},
                           .Caption = core::Text("Через")}};
  // RunAtStart is off because the window's OnStart link starts it; three ticks of 1000 ms make the
  // wait about three seconds.
  elements::Timer CountdownTimer{{.PeriodMs = 1000, .RunAtStart = false, .TickLimit = 3, .QueueLateTicks = false}};
  // Input 0 takes the button and input 1 the timer's halt; both leave by the single output.
  core::Hub RestartHub{{.InCount = 2, .OutCount = 1}};
  // Counting down from 0 within 0 to 3, the first tick goes round to 3, then come 2 and 1.
  elements::Counter CountdownCounter{{.Low = 0, .High = 3, .Increment = 1, .CountDown = true, .Initial = 0}};
  // Has no caption of its own: the text arrives from CountdownCounter.
  elements::Label CountLabel{CountdownWindow,
                             {.Visual = {.Left = 180, .Top = 20, .Width = 31, .Height = 32,
                                         .Color = platform::kButtonFace, .Font = SansSerifBold8(), .Edge = 1}}};
  elements::Label SecondsLabel{CountdownWindow,
                               {.Visual = {.Left = 220, .Top = 20, .Width = 25, .Height = 17,
                                           .Color = platform::kButtonFace, .Font = SansSerifBold8(), .Edge = 1,
                                           .Hint = Hint()},
                                .Caption = core::Text("сек.")}};
};

}  // namespace reboottimer
