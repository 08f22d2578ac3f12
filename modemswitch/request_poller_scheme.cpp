#include "modemswitch/request_poller_scheme.h"

namespace modemswitch {

using core::Hub;
using core::SubSchemeInterface;
using core::To;

RequestPollerScheme::RequestPollerScheme(core::Element*, core::SchemeBase* owner) {
  OwnerScheme = owner;
  Interface = &RequestInterface;

  RequestInterface.InLinks[0] = To<&elements::Timer::Start>(PollTimer);  // StartPolling
  RequestInterface.InLinks[1] = To<&Hub::In>(DeleteFan);                // ClearRequest
  PollTimer.Tick = To<&elements::IniValue::Read>(RequestSetting);
  DeleteFan.Out[0] = To<&elements::IniValue::DeleteKey>(RequestSetting);
  RequestSetting.ValueRead = To<&Hub::In>(ValueFan);
  RequestCheck.Holds = To<&SubSchemeInterface::Emit>(RequestInterface, 0);  // Requested
  RequestCheck.LeftOperand = To<&elements::Memory::Stored>(RequestMemory);
  ValueFan.Out[0] = To<&elements::Memory::Store>(RequestMemory);
  ValueFan.Out[1] = To<&elements::Condition::Check>(RequestCheck);
}

}  // namespace modemswitch
