/*
 * Wires the countdown: the window's start event starts the timer, timer ticks advance the counter,
 * whose value becomes the label's text, and both the button and the timer's halt reach Reboot
 * through one hub.
 */
#include "reboottimer/countdown_scheme.h"

namespace reboottimer {

using core::To;

std::string CountdownScheme::Hint() {
  return core::Text(
      "Врнмя в секундах на которое происходит включение. При значении \"0\" включено постоянно до выключения");
}

CountdownScheme::CountdownScheme() {
  CountdownWindow.OnStart = To<&elements::Timer::Start>(CountdownTimer);
  RestartButton.OnClick = To<&core::Hub::In>(RestartHub, 0);
  CountdownTimer.Tick = To<&elements::Counter::Advance>(CountdownCounter);
  CountdownTimer.Halted = To<&core::Hub::In>(RestartHub, 1);
  RestartHub.Out[0] = To<&SystemRestart::Reboot>(Restarter);
  CountdownCounter.Counted = To<&elements::Label::SetText>(CountLabel);
}

}  // namespace reboottimer
