#pragma once
// The pulse watch: once armed it counts whole seconds and, at the first count
// above the limit the sequencer supplies, emits Elapsed once and stops. A
// duration text of exactly "0" leaves it unarmed (on until switched off).
//
// Points: inputs 0 Arm, 1 Disarm; output 0 Elapsed; data 0 Limit,
// 1 DurationText.

#include "core/hub.h"
#include "core/sub_scheme.h"
#include "elements/condition.h"
#include "elements/counter.h"
#include "elements/timer.h"
#include "elements/wildcard_test.h"

namespace modemswitch {

class PulseWatchScheme : public core::SchemeBase {
 public:
  PulseWatchScheme(core::Element* parentControl, core::SchemeBase* owner);

  core::SubSchemeInterface PulseInterface{{.InCount = 2, .ValueCount = 0}};
  elements::Timer SecondTimer{{.PeriodMs = 1000, .RunAtStart = false, .TickLimit = 0, .QueueLateTicks = false}};
  core::Hub ArmFan{{.InCount = 1, .OutCount = 3}};
  elements::Counter SecondsCounter{{.Low = 0, .High = 1000, .Increment = 1, .CountDown = false, .Initial = 0}};
  elements::Condition LimitCheck{
      {.Relation = 2, .LeftDefault = core::Value::String("0"), .RightDefault = core::Value::Integer(1)}};
  core::Hub CountFan{{.InCount = 4, .OutCount = 2}};
  core::Hub ElapsedFan{{.InCount = 1, .OutCount = 2}};
  elements::WildcardTest ZeroCheck{{.Pattern = "0", .IgnoreCase = true}};
  core::Hub RewindJoin{{.InCount = 2, .OutCount = 1}};
  core::Hub HaltJoin{{.InCount = 2, .OutCount = 1}};
  core::Hub DisarmFan{{.InCount = 1, .OutCount = 2}};
};

}  // namespace modemswitch
