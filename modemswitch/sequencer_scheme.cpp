#include "modemswitch/sequencer_scheme.h"

#include "modemswitch/main_scheme.h"
#include "modemswitch/pulse_watch_scheme.h"

namespace modemswitch {

using core::Hub;
using core::SubSchemeHost;
using core::SubSchemeInterface;
using core::To;

SequencerScheme::SequencerScheme(core::Element*, core::SchemeBase* owner) {
  OwnerScheme = owner;
  Interface = &SequencerInterface;

  SequencerInterface.InLinks[MainScheme::Toggle] = To<&Hub::In>(ToggleFan);
  SequencerInterface.InLinks[MainScheme::Reset] = To<&Hub::In>(ResetFan);
  ToggleFan.Out[0] = To<&elements::Timer::Start>(StepTimer);
  ResetFan.Out[0] = To<&elements::Memory::Clear>(WriteResult);
  ResetFan.Out[1] = To<&elements::Counter::Rewind>(StepCounter);
  ResetFan.Out[2] = To<&ComPort::Close>(ModemPort);
  ResetFan.Out[3] = To<&Hub::In>(StepHaltJoin, 0);

  // The step engine: every tick advances the counter, whose value picks a step.
  StepTimer.Tick = To<&elements::Counter::Advance>(StepCounter);
  StepCounter.Counted = To<&Hub::In>(StepFan);
  StepFan.Out[1] = To<&elements::IndexRouter::Route>(StepRouter);
  StepRouter.Channel[1] = To<&Hub::In>(OpenFan);
  OpenFan.Out[0] = To<&elements::Memory::Clear>(WriteResult);
  OpenFan.Out[1] = To<&ComPort::Open>(ModemPort);
  StepRouter.Channel[2] = To<&elements::TextTemplate::Format>(OffHookText);
  StepRouter.Channel[3] = To<&Hub::In>(CheckFan);
  StepRouter.Channel[4] = To<&SubSchemeInterface::Emit>(SequencerInterface, MainScheme::SwitchedOn);
  StepRouter.Channel[5] = To<&Hub::In>(WatchFan);
  StepRouter.Channel[6] = To<&SubSchemeHost::Input>(PulseWatch, Disarm);
  StepRouter.Channel[7] = To<&elements::TextTemplate::Format>(OnHookText);
  StepRouter.Channel[8] = To<&SubSchemeInterface::Emit>(SequencerInterface, MainScheme::SwitchedOff);
  StepRouter.Channel[9] = To<&Hub::In>(StepHaltJoin, 1);

  // Writing and checking the write.
  OffHookText.OnFormatted = To<&Hub::In>(SendJoin, 0);
  OnHookText.OnFormatted = To<&Hub::In>(SendJoin, 1);
  SendJoin.Out[0] = To<&ComPort::Send>(ModemPort);
  ModemPort.Sent = To<&Hub::In>(SentFan);
  SentFan.Out[1] = To<&elements::Memory::Store>(WriteResult);
  CheckFan.Out[0] = To<&elements::Condition::Check>(WriteCheck);
  WriteCheck.LeftOperand = To<&elements::Memory::Stored>(WriteResult);
  WriteCheck.Fails = To<&Hub::In>(FaultFan);
  FaultFan.Out[0] = To<&Hub::In>(StepHaltJoin, 2);
  FaultFan.Out[1] = To<&SubSchemeInterface::Emit>(SequencerInterface, MainScheme::PortFault);

  // Switched on: halt, work out the pulse limit, arm the pulse watch.
  WatchFan.Out[0] = To<&Hub::In>(StepHaltJoin, 3);
  WatchFan.Out[1] = To<&Hub::In>(CalcFan);
  CalcFan.Out[0] = To<&elements::Expression::Evaluate>(PulseLimit);
  CalcFan.Out[1] = To<&SubSchemeHost::Input>(PulseWatch, Arm);
  StepHaltJoin.Out[0] = To<&elements::Timer::Halt>(StepTimer);

  // What the main window answers, and what the pulse watch reads and reports.
  PulseLimit.Arg(1) = To<&SubSchemeInterface::Fetch>(SequencerInterface, MainScheme::PulseSeconds);
  ModemPort.PortIn = To<&SubSchemeInterface::Fetch>(SequencerInterface, MainScheme::PortNumber);
  PulseWatch.OutLinks[0] = To<&SubSchemeInterface::Emit>(SequencerInterface, MainScheme::PulseDone);
  PulseWatch.DataLinks[0] = To<&elements::Expression::Outcome>(PulseLimit);
  PulseWatch.DataLinks[1] = To<&SubSchemeInterface::Fetch>(SequencerInterface, MainScheme::PulseSeconds);

  PulseWatch.SetBuilder(&core::BuildSubScheme<PulseWatchScheme>);
}

}  // namespace modemswitch
