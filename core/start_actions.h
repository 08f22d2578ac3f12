#pragma once
// Process-wide start-up state: the ordered list of start actions that window
// elements append when they are created, and the running flag set once the
// list has run. An action added while the flag is set runs at once.

#include <functional>

namespace core {

using StartAction = std::function<void()>;

void AddStartAction(StartAction action);
// Runs the list once in the order the actions were added (actions added while
// it runs are run too), empties it and sets the running flag.
void RunStartActions();
bool StartActionsRan();

// Switches the links live and runs the start actions: the common start-up of
// both programs after their scheme is built.
void StartScheme();

// Back to the state of a fresh process: links inert, no start actions, flag
// clear. Used between programs run in one test process.
void ResetProcessState();

}  // namespace core
