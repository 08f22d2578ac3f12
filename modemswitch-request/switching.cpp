#include "modemswitch-request/switching.h"

#include "modemswitch-request/request_messages.h"

namespace request_tool {

namespace {

using std::chrono::milliseconds;

// modemswitch ends a switching with two steps, one right after the other:
// switching on, it shows the lamp on and then deletes the key; switching
// off, it deletes the key and then shows the lamp off. Between the two the
// key and the lamp disagree, for far less than a millisecond on an idle
// machine and longer only when the machine is very busy. Both moments
// show the lamp on; a look that finds it on is taken again after this
// pause, until two looks agree.
constexpr milliseconds kSettle{50};
constexpr int kSettleTries = 10;
// Snapshots whose two lamp reads differ before the tool gives up.
constexpr int kSnapshotTries = 5;
// A switching that modemswitch had begun before a request was taken back
// cannot be stopped: it ends within four 100 ms steps after an earlier
// cycle (0.6 s from the request), and this leaves room for a busy machine.
constexpr milliseconds kUnderWay{1200};

const std::string kZero = "0";

// The file cannot be read, or not as one version: the failure told.
Step Unusable(Session& s, const Observation& o) {
  if (o.look.kind == FileLook::Kind::Unreadable || o.look.kind == FileLook::Kind::NotAFile)
    return s.NotReadable(o.look);
  if (!o.stable) return s.KeepsChanging();
  return std::nullopt;
}

// Writes the request (the lock held); before: the file as last seen.
Step Write(Session& s, const Observation& before) {
  const std::string text = std::to_string(s.options.value);
  const platform::Status written = WriteRequestRetrying(s.sys, s.path, &text);
  if (!written.ok()) {
    // A new file is made in the folder; an existing one is replaced or
    // rewritten: which of the two refused is what the user must fix.
    s.Err((before.look.kind == FileLook::Kind::Missing
               ? messages::FolderNotWritable(s.russian, s.folder, s.Cause(written))
               : messages::FileNotWritable(s.russian, s.path, s.Cause(written))) +
          s.NotWritten());
    return kNotWritable;
  }
  // What the file is now, to know it again at the take-back.
  const Observation after = Observe(s.sys, s.path);
  s.mine = true;
  s.identity = after.Known() ? after.look.identity : std::string();
  s.Out(messages::Written(s.russian, text, s.path));
  return std::nullopt;
}

// The lock held, the request just written: modemswitch may have ended
// meanwhile, and the request would then fire at its next start.
Step StillRunning(Session& s) {
  LampLook lamp;
  if (!s.sys.ReadLamp(s.folder, lamp).ok() || lamp.running) return std::nullopt;
  const Observation o = Observe(s.sys, s.path);
  const bool untouched = o.Known() && !s.identity.empty() && o.look.identity == s.identity;
  if (untouched && s.sys.WriteRequest(s.path, &kZero).ok()) {
    s.Err(messages::StoppedAsWritten(s.russian));
  } else {
    s.Err(messages::StoppedAsWrittenAndStays(s.russian, s.path));
  }
  return kNotRunning;
}

// The request file and the lamp at one moment: the lamp is read before
// and after the file and is the same both times, so no switching ended
// between the reads.
struct Snapshot {
  Observation request;
  LampLook lamp;
};

bool SameLamp(const LampLook& a, const LampLook& b) {
  return a.running == b.running && a.on == b.on && a.since == b.since;
}

bool Same(const Snapshot& a, const Snapshot& b) {
  return SameLamp(a.lamp, b.lamp) && a.request.look.kind == b.request.look.kind &&
         a.request.look.identity == b.request.look.identity && a.request.key.present == b.request.key.present &&
         a.request.key.text == b.request.key.text;
}

Step Take(Session& s, Snapshot& snapshot) {
  for (int attempt = 0; attempt < kSnapshotTries; ++attempt) {
    LampLook before;
    if (Step failed = s.ReadLamp(before)) return failed;
    snapshot.request = Observe(s.sys, s.path);
    if (Step failed = Unusable(s, snapshot.request)) return failed;
    if (Step failed = s.ReadLamp(snapshot.lamp)) return failed;
    if (SameLamp(before, snapshot.lamp)) return std::nullopt;
  }
  return s.KeepsChanging();
}

// A snapshot outside the two steps that end a switching (see kSettle).
Step Settled(Session& s, Snapshot& snapshot) {
  if (Step failed = Take(s, snapshot)) return failed;
  for (int attempt = 0; attempt < kSettleTries && snapshot.lamp.running && snapshot.lamp.on; ++attempt) {
    s.sys.Sleep(kSettle);
    Snapshot again;
    if (Step failed = Take(s, again)) return failed;
    const bool same = Same(snapshot, again);
    snapshot = std::move(again);
    if (same) break;
  }
  return std::nullopt;
}

// The lock held: a pending request would undo the asked state; p1=0
// takes it back, whoever wrote it (the last command wins).
Step TakeBackPending(Session& s, const std::string& value) {
  const platform::Status back = WriteRequestRetrying(s.sys, s.path, &kZero);
  if (!back.ok()) {
    s.Err(messages::PendingNotTakenBack(s.russian, s.Wanted(), value, s.Cause(back), s.path));
    return kNotWritable;
  }
  s.Out(messages::PendingTakenBack(s.russian, s.Wanted(), value));
  return std::nullopt;
}

enum class Outcome { Written, Already, PendingDoesIt, TookBack, LeftToLater };

// Under the folder's lock: decides on the state the lamp will have once
// the pending request, if any, is done. That state already the asked
// one: nothing is written. A pending request that would undo the asked
// state: it is taken back. Otherwise the request is written. again: the
// second decision after a take-back came too late, where a pending
// request is a later command's and is left to decide.
Step Decide(Session& s, Outcome& outcome, Snapshot& snapshot, bool again) {
  std::unique_ptr<RequestSystem::Lock> lock = s.LockToWrite();
  if (!lock) return kNotWritable;
  if (Step failed = Settled(s, snapshot)) return failed;
  // Checked again under the lock: a request written as modemswitch
  // closes would fire at its next start.
  if (!snapshot.lamp.running) return s.NotRunning();
  const bool pending = snapshot.request.Pending();
  const bool endsOn = pending != snapshot.lamp.on;
  const std::string value = snapshot.request.key.text;
  if (pending && again) {
    outcome = Outcome::LeftToLater;
    s.Out(messages::NewRequestMeanwhile(s.russian, value));
    return std::nullopt;
  }
  if (endsOn == s.Wanted()) {
    outcome = pending ? Outcome::PendingDoesIt : Outcome::Already;
    s.Out(pending ? messages::PendingDoesIt(s.russian, s.Wanted(), value) : messages::AlreadyThere(s.russian, s.Wanted()));
    return std::nullopt;
  }
  if (pending) {
    outcome = Outcome::TookBack;
    return TakeBackPending(s, value);
  }
  outcome = Outcome::Written;
  if (Step failed = Write(s, snapshot.request)) return failed;
  return StillRunning(s);
}

// After a take-back: a switching that modemswitch had already begun ends
// within kUnderWay; the look ends there, or sooner at the end of --wait. If
// the switching leaves the lamp the wrong way, the request is asked once
// more.
Step AfterTakeBack(Session& s, const Snapshot& at) {
  auto until = s.sys.Now() + kUnderWay;
  if (s.options.wait && s.deadline < until) until = s.deadline;
  LampLook lamp = at.lamp;
  bool stopped = false;
  const bool changed = PollUntil(s.sys, until, [&] {
    if (!s.sys.ReadLamp(s.folder, lamp).ok()) return false;
    stopped = !lamp.running;
    return stopped || !SameLamp(lamp, at.lamp);
  });
  if (stopped) {
    s.Err(messages::Stopped(s.russian));
    return kNotRunning;
  }
  if (!changed || lamp.on == s.Wanted()) return std::nullopt;
  s.Out(messages::AlreadyBegun(s.russian, s.Wanted()));
  Outcome outcome = Outcome::Written;
  Snapshot again;
  return Decide(s, outcome, again, true);
}

}  // namespace

Step Place(Session& s) {
  std::unique_ptr<RequestSystem::Lock> lock = s.LockToWrite();
  if (!lock) return kNotWritable;
  const Observation before = Observe(s.sys, s.path);
  if (Step failed = Unusable(s, before)) return failed;
  if (before.Pending()) {
    s.Out(messages::AlreadyPending(s.russian, before.key.text, s.path));
    return std::nullopt;
  }
  return Write(s, before);
}

Step SwitchTo(Session& s) {
  // Without modemswitch a request would fire hours later, at its start:
  // nothing is written then (checked again under the lock).
  LampLook lamp;
  if (Step failed = s.ReadLamp(lamp)) return failed;
  if (!lamp.running) return s.NotRunning();
  Outcome outcome = Outcome::Written;
  Snapshot at;
  if (Step failed = Decide(s, outcome, at, false)) return failed;
  // A take-back may come too late, with or without --wait: the last
  // command wins only if that is looked after.
  if (outcome == Outcome::TookBack) return AfterTakeBack(s, at);
  return std::nullopt;
}

}  // namespace request_tool
