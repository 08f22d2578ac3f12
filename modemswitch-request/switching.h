#pragma once
// The switching protocol under the folder's lock: toggle places a request
// unless one is pending; on and off decide on the state the lamp will have
// once a pending request is done, and write one, leave it, or take it back.

#include "modemswitch-request/session.h"

namespace request_tool {

// toggle: writes the request unless one is pending. Nothing: the request is
// in the file (written or found pending), and said so.
Step Place(Session& s);

// on and off, up to the request being in the file or taken back. Nothing:
// decided and said so; with --wait, the caller waits for the lamp.
Step SwitchTo(Session& s);

}  // namespace request_tool
