#pragma once
// The modem command sequencer: turns Toggle and Reset into timed modem
// actions. A 100 ms step timer advances a step counter and the counter's value
// selects one action; the counter is the sequencer's whole memory of where it
// is in the on/off cycle.
//
//   1 forget the last write count, open the port   2 send "ATH1\r"   3 check the write   4 report SwitchedOn
//   5 halt, evaluate the pulse limit, arm the pulse watch
//   6 disarm the watch   7 send "ATH\r"   8 report SwitchedOff   9 halt
//
// Points: inputs 0 Toggle, 3 Reset; outputs 0 SwitchedOn, 2 SwitchedOff,
// 3 PortFault, 4 PulseDone; data 0 PortNumber, 1 PulseSeconds.

#include "core/hub.h"
#include "core/sub_scheme.h"
#include "elements/condition.h"
#include "elements/counter.h"
#include "elements/expression.h"
#include "elements/index_router.h"
#include "elements/memory.h"
#include "elements/text_template.h"
#include "elements/timer.h"
#include "modemswitch/com_port.h"

namespace modemswitch {

class SequencerScheme : public core::SchemeBase {
 public:
  SequencerScheme(core::Element* parentControl, core::SchemeBase* owner);

  enum PulseWatchPoint : std::uint16_t { Arm = 0, Disarm = 1 };

  core::SubSchemeInterface SequencerInterface{{.InCount = 4, .ValueCount = 1}};
  ComPort ModemPort{{.PortIndex = 5, .BaudRate = 2400, .ParityIndex = 0, .TimeoutMs = 1}};
  elements::Timer StepTimer{{.PeriodMs = 100, .RunAtStart = false, .TickLimit = 0, .QueueLateTicks = false}};
  elements::Counter StepCounter{{.Low = 0, .High = 10, .Increment = 1, .CountDown = false, .Initial = 0}};
  elements::IndexRouter StepRouter{{.ChannelCount = 10}};
  elements::TextTemplate OffHookText{{.Mask = "ATH1\r", .ParamCount = 0}};
  core::Hub SentFan{{.InCount = 1, .OutCount = 6}};
  core::Hub SendJoin{{.InCount = 2, .OutCount = 1}};
  elements::TextTemplate OnHookText{{.Mask = "ATH\r", .ParamCount = 0}};
  core::Hub StepFan{{.InCount = 1, .OutCount = 2}};
  core::Hub StepHaltJoin{{.InCount = 4, .OutCount = 1}};
  core::Hub ToggleFan{{.InCount = 1, .OutCount = 2}};
  elements::Memory WriteResult{{}};
  elements::Condition WriteCheck{{.Relation = 2, .RightDefault = core::Value::String("0")}};
  core::Hub ResetFan{{.InCount = 1, .OutCount = 4}};
  core::Hub CheckFan{{.InCount = 1, .OutCount = 2}};
  core::Hub FaultFan{{.InCount = 1, .OutCount = 2}};
  core::SubSchemeHost PulseWatch{{.InCount = 2, .OutCount = 1, .DataCount = 2, .OwnerScheme = this}};
  core::Hub WatchFan{{.InCount = 1, .OutCount = 2}};
  elements::Expression PulseLimit{{.ArgCount = 1,
                                   .Formula = "%1 - 2",
                                   .RealResult = true,
                                   .FallbackResult = core::Value::Real(0.0),
                                   .DegreeMode = false}};
  core::Hub CalcFan{{.InCount = 1, .OutCount = 2}};
  // Step 1 forgets the last write count before it opens the port, so a port
  // that no longer opens is reported as a fault instead of passing the check
  // on the count of an earlier cycle's write.
  core::Hub OpenFan{{.InCount = 1, .OutCount = 2}};
};

}  // namespace modemswitch
