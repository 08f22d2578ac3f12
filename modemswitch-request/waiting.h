#pragma once
// --wait: looking until modemswitch has done the request, and taking the
// command's own request back when it has not done it in time.

#include "modemswitch-request/session.h"

namespace request_tool {

// toggle --wait: until modemswitch deletes the key.
ExitCode WaitForDeletion(Session& s);

// on --wait, off --wait: until the lamp shows the asked state with no
// request pending that would still change it, or s.deadline.
ExitCode WaitForLamp(Session& s);

}  // namespace request_tool
