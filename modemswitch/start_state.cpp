#include "modemswitch/start_state.h"

#include "core/cp1251.h"
#include "core/link.h"
#include "elements/ini_value.h"

namespace modemswitch {

namespace {

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

}  // namespace

const char* StartState::Name() const {
  switch (choice) {
    case Choice::On:
      return "on";
    case Choice::Last:
      return "last";
    case Choice::Off:
      break;
  }
  return "off";
}

StartState ReadStartState() {
  StartState s;
  const std::string file = elements::IniValue::ResolveFileName("com i dlit.ini");
  s.text = platform::Files().ReadString("start", "state", "", elements::IniValue::kBufferSize, file);
  const std::string word = core::Cp1251Lower(Trimmed(s.text));
  if (word == "on")
    s.choice = StartState::Choice::On;
  else if (word == "last")
    s.choice = StartState::Choice::Last;
  else
    s.understood = word.empty() || word == "off";
  if (platform::LampStatePublisher* lamp = platform::Installed().lampState) s.onAtLastRun = lamp->OnAtLastRun();
  return s;
}

void SwitchOnAtStart(MainScheme& scheme) { core::FireLinkNull(core::To<&core::Hub::In>(scheme.SwitchHub, 2)); }

void RestoreStartState(MainScheme& scheme) {
  const StartState s = ReadStartState();
  platform::LampStatePublisher* log = platform::Installed().lampState;
  if (!s.understood && log)
    log->Report("[start] state=\"" + core::Cp1251ToUtf8(s.text) +
                "\" in \"com i dlit.ini\" is none of off, on, last: read as off");
  if (s.choice == StartState::Choice::Off) return;
  if (log) {
    if (s.choice == StartState::Choice::On)
      log->Report("start state on ([start] state in \"com i dlit.ini\"): switching on");
    else if (s.onAtLastRun)
      log->Report("start state last: lamp-state.txt said on at the end of the last run: switching on");
    else
      log->Report("start state last: lamp-state.txt said off at the end of the last run: staying off");
  }
  if (s.SwitchesOn()) SwitchOnAtStart(scheme);
}

}  // namespace modemswitch
