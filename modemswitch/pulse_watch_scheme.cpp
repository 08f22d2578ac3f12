#include "modemswitch/pulse_watch_scheme.h"

namespace modemswitch {

using core::Hub;
using core::SubSchemeInterface;
using core::To;

PulseWatchScheme::PulseWatchScheme(core::Element*, core::SchemeBase* owner) {
  OwnerScheme = owner;
  Interface = &PulseInterface;

  PulseInterface.InLinks[0] = To<&elements::WildcardTest::Test>(ZeroCheck);  // Arm
  PulseInterface.InLinks[1] = To<&Hub::In>(DisarmFan);                      // Disarm
  SecondTimer.Tick = To<&elements::Counter::Advance>(SecondsCounter);
  ArmFan.Out[1] = To<&Hub::In>(RewindJoin, 0);
  ArmFan.Out[2] = To<&elements::Timer::Start>(SecondTimer);
  SecondsCounter.Counted = To<&Hub::In>(CountFan);
  LimitCheck.Holds = To<&Hub::In>(ElapsedFan);
  LimitCheck.LeftOperand = To<&elements::Counter::Current>(SecondsCounter);
  LimitCheck.RightOperand = To<&SubSchemeInterface::Fetch>(PulseInterface, 0);  // Limit
  CountFan.Out[1] = To<&elements::Condition::Check>(LimitCheck);
  ElapsedFan.Out[0] = To<&SubSchemeInterface::Emit>(PulseInterface, 0);  // Elapsed
  ElapsedFan.Out[1] = To<&Hub::In>(HaltJoin, 0);
  ZeroCheck.Unmatched = To<&Hub::In>(ArmFan);
  ZeroCheck.Text = To<&SubSchemeInterface::Fetch>(PulseInterface, 1);  // DurationText
  RewindJoin.Out[0] = To<&elements::Counter::Rewind>(SecondsCounter);
  HaltJoin.Out[0] = To<&elements::Timer::Halt>(SecondTimer);
  DisarmFan.Out[0] = To<&Hub::In>(RewindJoin, 1);
  DisarmFan.Out[1] = To<&Hub::In>(HaltJoin, 1);
}

}  // namespace modemswitch
