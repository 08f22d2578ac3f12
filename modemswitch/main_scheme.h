#pragma once
// The main window of modemswitch and everything on it: the port and duration
// fields with their settings, the switch, reset and About buttons, the lamp,
// the status line, and the hosts of the sequencer, the request polling and the
// About window. Members are the elements in creation order.

#include <functional>

#include "core/hub.h"
#include "core/sub_scheme.h"
#include "elements/button.h"
#include "elements/edit.h"
#include "elements/ini_value.h"
#include "elements/label.h"
#include "elements/lamp.h"
#include "elements/main_form.h"
#include "elements/text_template.h"
#include "elements/value_emitter.h"
#include "modemswitch/com_port.h"
#include "modemswitch/lamp_state_reporter.h"
#include "modemswitch/styles.h"

namespace modemswitch {

class MainScheme : public core::SchemeBase {
 public:
  MainScheme();
  ~MainScheme() override;

  // Points of the sub-schemes, by number.
  enum SequencerPoint : std::uint16_t { Toggle = 0, Reset = 3 };
  enum SequencerOutput : std::uint16_t { SwitchedOn = 0, SwitchedOff = 2, PortFault = 3, PulseDone = 4 };
  enum SequencerData : std::uint16_t { PortNumber = 0, PulseSeconds = 1 };
  enum PollerPoint : std::uint16_t { StartPolling = 0, ClearRequest = 1 };
  enum PollerOutput : std::uint16_t { Requested = 0 };
  enum AboutPoint : std::uint16_t { Show = 0 };

  elements::MainForm MainWindow{
      nullptr,
      {.Visual = {.Left = 0, .Top = 0, .Width = 652, .Height = 317, .Color = platform::kButtonFace,
                  .Font = SansSerif8(), .Visible = true, .Edge = 1},
       .Caption = core::Text("tarvik-компьютер включает и выключает устройство через модем"),
       .BorderStyle = 2,
       .Icon = "ICON0"}};
  core::Hub ResetHub{{.InCount = 2, .OutCount = 3}};
  elements::Button SwitchButton{
      MainWindow,
      {.Visual = {.Left = 370, .Top = 210, .Width = 120, .Height = 50, .Color = platform::kButtonFace,
                  .Font = ArialBold(12), .Edge = 1},
       .Caption = core::Text("Включить")}};
  core::Hub StartHub{{.InCount = 2, .OutCount = 5}};
  elements::Edit PortEdit{
      MainWindow,
      {.Visual = {.Left = 400, .Top = 30, .Width = 55, .Height = 30, .Color = platform::kWindowBackground,
                  .Font = ArialBold(14), .Edge = 0},
       .Alignment = 2}};
  elements::IniValue PortSetting{
      {.FileName = "com i dlit.ini", .Section = "params", .Key = "p1", .ValueType = elements::IniValue::Type::String}};
  elements::Label DurationLabel{
      MainWindow,
      {.Visual = {.Left = 20, .Top = 90, .Width = 356, .Height = 42, .Color = platform::kButtonFace,
                  .Font = ArialBold(14), .Edge = 1, .Hint = DurationHint()},
       .Caption = core::Text("Длительность импульса, с")}};
  core::SubSchemeHost ModemSequencer{
      {.InCount = 4, .OutCount = 5, .DataCount = 2, .ParentControl = &MainWindow, .OwnerScheme = this}};
  elements::Button AboutButton{
      MainWindow,
      {.Visual = {.Left = 10, .Top = 210, .Width = 160, .Height = 50, .Color = platform::kButtonFace,
                  .Font = ArialBold(12), .Edge = 1},
       .Caption = core::Text("O программе ")}};  // a Latin O and a trailing blank
  elements::Edit DurationEdit{
      MainWindow,
      {.Visual = {.Left = 400, .Top = 90, .Width = 55, .Height = 30, .Color = platform::kWindowBackground,
                  .Font = ArialBold(14), .Edge = 0, .Hint = DurationHint()},
       .Alignment = 2}};
  elements::IniValue DurationSetting{
      {.FileName = "com i dlit.ini", .Section = "params", .Key = "p2", .ValueType = elements::IniValue::Type::String}};
  elements::Label PortLabel{
      MainWindow,
      {.Visual = {.Left = 20, .Top = 15, .Width = 370, .Height = 62, .Color = platform::kButtonFace,
                  .Font = ArialBold(14), .Edge = 1},
       .Caption = core::Text("Номер СОМ-порта, к которому подключен модем")}};  // Cyrillic "СОМ"
  elements::Lamp StateLamp{
      MainWindow,
      {.Visual = {.Left = 525, .Top = 215, .Width = 35, .Height = 35, .Color = platform::kButtonFace,
                  .Font = SansSerif8(), .Edge = 1},
       .OnColor = platform::Rgb(255, 0, 0),
       .OffColor = platform::Rgb(128, 0, 0),
       .RimColor = platform::kWhite,
       .Square = false,
       .Rim3D = true}};
  core::Hub OnStateHub{{.InCount = 2, .OutCount = 3}};
  core::Hub OffStateHub{{.InCount = 2, .OutCount = 3}};
  elements::ValueEmitter OffCaption{{.Value = core::Value::String(core::Text("Отключить"))}};
  elements::ValueEmitter OnCaption{{.Value = core::Value::String(core::Text("Включить"))}};
  core::Hub CaptionHub{{.InCount = 2, .OutCount = 1}};
  elements::Label StatusLabel{
      MainWindow,
      {.Visual = {.Left = 10, .Top = 140, .Width = 589, .Height = 54, .Color = platform::kButtonFace,
                  .Font = StatusFont(), .Edge = 1}}};
  core::Hub StatusHub{{.InCount = 4, .OutCount = 1}};
  elements::Button ResetButton{
      MainWindow,
      {.Visual = {.Left = 220, .Top = 210, .Width = 115, .Height = 50, .Color = platform::kButtonFace,
                  .Font = ArialBold(12), .Edge = 1},
       .Caption = core::Text("Сброс")}};
  elements::TextTemplate PortErrorText{
      {.Mask = core::Text("COM-порт указан неверно. Нажмите \"Сброс\" и введите другой порт."),  // Latin "COM"
       .ParamCount = 1}};
  core::Hub SwitchHub{{.InCount = 3, .OutCount = 1}};
  core::Hub RepeatHub{{.InCount = 1, .OutCount = 2}};
  core::SubSchemeHost RequestPoller{{.InCount = 2, .OutCount = 1, .DataCount = 2, .OwnerScheme = this}};
  core::Hub RecallHub{{.InCount = 1, .OutCount = 2}};
  core::Hub StoreHub{{.InCount = 2, .OutCount = 1}};
  core::SubSchemeHost AboutWindow{{.InCount = 1, .ParentControl = &MainWindow, .OwnerScheme = this}};

  // Not an element: the lamp state for other programs, fed by observers on
  // StateLamp and StatusLabel (see lamp_state_reporter.h). Last, so it starts
  // after the elements and says "off" first at the end.
  LampStateReporter StateReport;

  // The serial port inside the sequencer.
  ComPort& ModemPort();
  // Not a link: every result of the port (com_port.h), after the lamp state
  // reporter has had it; the service logs the failures from here.
  std::function<void(ComPort::Action, bool worked, const platform::Status& cause)> onPortResult;

  static std::string DurationHint();

 private:
  static platform::FontSpec StatusFont() {
    platform::FontSpec f = ArialBold(14);
    f.FontColor = kRed;
    return f;
  }
};

}  // namespace modemswitch
