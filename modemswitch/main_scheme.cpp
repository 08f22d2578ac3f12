#include "modemswitch/main_scheme.h"

#include "modemswitch/about_scheme.h"
#include "modemswitch/request_poller_scheme.h"
#include "modemswitch/sequencer_scheme.h"

namespace modemswitch {

using core::Hub;
using core::SubSchemeHost;
using core::To;

std::string MainScheme::DurationHint() {
  return core::Text(
      "Врнмя в секундах на которое происходит включение. При значении \"0\" включено постоянно до выключения");
}

MainScheme::MainScheme() {
  // Start-up, and what "Сброс" does too.
  MainWindow.OnStart = To<&Hub::In>(StartHub, 0);
  StartHub.Out[0] = To<&Hub::In>(ResetHub, 0);
  StartHub.Out[2] = To<&elements::IniValue::Read>(PortSetting);
  StartHub.Out[3] = To<&elements::IniValue::Read>(DurationSetting);
  StartHub.Out[4] = To<&SubSchemeHost::Input>(RequestPoller, StartPolling);
  ResetHub.Out[0] = To<&SubSchemeHost::Input>(ModemSequencer, Reset);
  ResetHub.Out[2] = To<&Hub::In>(StatusHub, 1);
  ResetButton.OnClick = To<&Hub::In>(ResetHub, 1);

  // The three causes of a Toggle.
  SwitchButton.OnClick = To<&Hub::In>(SwitchHub, 0);
  RepeatHub.Out[1] = To<&Hub::In>(SwitchHub, 1);
  RecallHub.Out[0] = To<&Hub::In>(SwitchHub, 2);
  SwitchHub.Out[0] = To<&SubSchemeHost::Input>(ModemSequencer, Toggle);

  // The sequencer's reports.
  ModemSequencer.OutLinks[SwitchedOn] = To<&Hub::In>(OnStateHub, 0);
  ModemSequencer.OutLinks[SwitchedOff] = To<&Hub::In>(OffStateHub, 1);
  ModemSequencer.OutLinks[PortFault] = To<&elements::TextTemplate::Format>(PortErrorText);
  ModemSequencer.OutLinks[PulseDone] = To<&Hub::In>(RepeatHub, 0);
  ModemSequencer.DataLinks[PortNumber] = To<&elements::Edit::CurrentText>(PortEdit);
  ModemSequencer.DataLinks[PulseSeconds] = To<&elements::Edit::CurrentText>(DurationEdit);
  OnStateHub.Out[0] = To<&elements::Lamp::TurnOn>(StateLamp);
  OnStateHub.Out[1] = To<&elements::ValueEmitter::Trigger>(OffCaption);
  OnStateHub.Out[2] = To<&Hub::In>(StoreHub, 1);
  OffStateHub.Out[0] = To<&Hub::In>(StoreHub, 0);
  OffStateHub.Out[1] = To<&elements::ValueEmitter::Trigger>(OnCaption);
  OffStateHub.Out[2] = To<&elements::Lamp::TurnOff>(StateLamp);
  OffCaption.OnValue = To<&Hub::In>(CaptionHub, 0);
  OnCaption.OnValue = To<&Hub::In>(CaptionHub, 1);
  CaptionHub.Out[0] = To<&elements::Button::SetCaption>(SwitchButton);
  PortErrorText.OnFormatted = To<&Hub::In>(StatusHub, 0);
  StatusHub.Out[0] = To<&elements::Label::SetText>(StatusLabel);

  // Outside requests, acknowledged by every completed switching.
  StoreHub.Out[0] = To<&SubSchemeHost::Input>(RequestPoller, ClearRequest);
  RequestPoller.OutLinks[Requested] = To<&Hub::In>(RecallHub, 0);

  // The settings file.
  PortSetting.ValueRead = To<&elements::Edit::SetText>(PortEdit);
  PortEdit.OnChange = To<&elements::IniValue::Write>(PortSetting);
  DurationSetting.ValueRead = To<&elements::Edit::SetText>(DurationEdit);
  DurationEdit.OnChange = To<&elements::IniValue::Write>(DurationSetting);

  AboutButton.OnClick = To<&SubSchemeHost::Input>(AboutWindow, Show);

  // The sub-schemes, built at once, in this order.
  ModemSequencer.SetBuilder(&core::BuildSubScheme<SequencerScheme>);
  RequestPoller.SetBuilder(&core::BuildSubScheme<RequestPollerScheme>);
  AboutWindow.SetBuilder(&core::BuildSubScheme<AboutScheme>);

  MainWindow.NativeWindow().EnableFocusNavigation();

  // The lamp state for other programs, watched from outside the links.
  StateLamp.onSwitch = [this](bool lit) { StateReport.LampSwitched(lit); };
  StatusLabel.onTextSet = [this](const std::string& text) { StateReport.StatusShown(text); };
  ModemPort().onResult = [this](ComPort::Action action, bool worked, const platform::Status& cause) {
    if (action == ComPort::Action::Write) {
      if (worked)
        StateReport.WriteWorked();
      else
        StateReport.WriteFailed(cause);
    }
    if (onPortResult) onPortResult(action, worked, cause);
  };
}

MainScheme::~MainScheme() {
  // The reporter goes first; nothing may call it while the rest goes.
  StateLamp.onSwitch = nullptr;
  StatusLabel.onTextSet = nullptr;
  ModemPort().onResult = nullptr;
}

ComPort& MainScheme::ModemPort() { return static_cast<SequencerScheme*>(ModemSequencer.Scheme())->ModemPort; }

}  // namespace modemswitch
