#include "modemswitch-request/waiting.h"

#include "modemswitch-request/request_messages.h"

namespace request_tool {

namespace {

ExitCode ReportSwitched(Session& s) {
  s.Out(messages::Switched(s.russian));
  return kDone;
}

// The request was not done in time: take it back, under the lock so that
// no tool decides on it meanwhile, and only when the file is exactly as
// this command left it (any rewrite means that someone else has been at
// it). why opens every message; deletionCounts: the key's deletion means
// the switching happened (toggle), rather than the lamp's state (on, off).
ExitCode TakeBack(Session& s, const std::string& why, ExitCode code, bool deletionCounts) {
  std::unique_ptr<RequestSystem::Lock> lock = s.LockOrSay(messages::WithoutLockNotTakenBack(s.russian), why);
  if (!lock) return code;
  const Observation o = Observe(s.sys, s.path);
  if (deletionCounts && o.Switched()) return ReportSwitched(s);
  if (o.Withdrawn() || o.Switched()) {
    s.Err(why + messages::NoLongerInFile(s.russian));
    return code;
  }
  if (!s.mine) {
    s.Err(why + messages::WrittenByAnother(s.russian));
    return code;
  }
  if (!o.Known() || s.identity.empty() || o.look.identity != s.identity) {
    s.Err(why + messages::ChangedAfterWriting(s.russian));
    return code;
  }
  const std::string zero = "0";
  const platform::Status back = s.sys.WriteRequest(s.path, &zero);
  s.Err(why + (back.ok() ? messages::TakenBack(s.russian) : messages::NotTakenBack(s.russian, s.Cause(back), s.path)));
  return code;
}

std::string NoAnswer(const Session& s) { return messages::NoAnswer(s.russian, s.options.waitText, s.folder); }

}  // namespace

ExitCode WaitForDeletion(Session& s) {
  ExitCode answer = kDone;
  const bool answered = PollUntil(s.sys, s.sys.Now() + *s.options.wait, [&] {
    const Observation o = Observe(s.sys, s.path);
    if (o.Switched()) {
      answer = ReportSwitched(s);
    } else if (o.Withdrawn()) {
      s.Err(messages::Withdrawn(s.russian));
      answer = kNoAnswer;
    }
    return o.Switched() || o.Withdrawn();
  });
  return answered ? answer : TakeBack(s, NoAnswer(s), kNoAnswer, true);
}

ExitCode WaitForLamp(Session& s) {
  Step answer;
  auto look = [&] {
    LampLook lamp;
    if (Step failed = s.ReadLamp(lamp)) {
      answer = failed;
      return true;
    }
    const bool pending = Observe(s.sys, s.path).Pending();
    if (lamp.running && lamp.on == s.Wanted() && !pending) {
      s.Out(messages::LampIs(s.russian, s.Wanted()));
      answer = kDone;
    } else if (!lamp.running) {
      answer = TakeBack(s, messages::StoppedBeforeDoing(s.russian), kNotRunning, false);
    }
    return answer.has_value();
  };
  if (look() || PollUntil(s.sys, s.deadline, look)) return *answer;
  return TakeBack(s, NoAnswer(s), kNoAnswer, false);
}

}  // namespace request_tool
