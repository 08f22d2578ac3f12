#include "core/start_actions.h"

#include <vector>

#include "core/link.h"

namespace core {

namespace {
std::vector<StartAction> gActions;
bool gRunning = false;
}  // namespace

void AddStartAction(StartAction action) {
  if (gRunning) {
    action();
    return;
  }
  gActions.push_back(std::move(action));
}

void RunStartActions() {
  // By index: an action may append further actions while the list runs.
  for (std::size_t i = 0; i < gActions.size(); ++i) {
    StartAction action = gActions[i];
    action();
  }
  gActions.clear();
  gRunning = true;
}

bool StartActionsRan() { return gRunning; }

void StartScheme() {
  SetLinksLive(true);
  RunStartActions();
}

void ResetProcessState() {
  SetLinksLive(false);
  gActions.clear();
  gRunning = false;
}

}  // namespace core
