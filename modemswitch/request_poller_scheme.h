#pragma once
// The switch request polling: once a second it reads key "p1" of section
// "znah" of "vr.ini"; a number of 1 or more asks for a Toggle. Every
// completed switching deletes the key, which acknowledges the request.
//
// Points: inputs 0 StartPolling, 1 ClearRequest; output 0 Requested.

#include "core/hub.h"
#include "core/sub_scheme.h"
#include "elements/condition.h"
#include "elements/ini_value.h"
#include "elements/memory.h"
#include "elements/timer.h"
#include "modemswitch/request_watch.h"

namespace modemswitch {

class RequestPollerScheme : public core::SchemeBase {
 public:
  RequestPollerScheme(core::Element* parentControl, core::SchemeBase* owner);

  core::SubSchemeInterface RequestInterface{{.InCount = 2, .ValueCount = 0}};
  elements::Timer PollTimer{{.PeriodMs = 1000, .RunAtStart = false, .TickLimit = 0, .QueueLateTicks = false}};
  core::Hub DeleteFan{{.InCount = 1, .OutCount = 3}};
  elements::IniValue RequestSetting{
      {.FileName = "vr.ini", .Section = "znah", .Key = "p1", .ValueType = elements::IniValue::Type::Integer}};
  elements::Condition RequestCheck{{.Relation = 4, .RightDefault = core::Value::String("1")}};
  elements::Memory RequestMemory{{}};
  core::Hub ValueFan{{.InCount = 1, .OutCount = 2}};

  // Not an element: the look on a change of the file (request_watch.h).
  // Last, so that it goes first.
  RequestWatch ChangeWatch{PollTimer, RequestSetting};
};

}  // namespace modemswitch
