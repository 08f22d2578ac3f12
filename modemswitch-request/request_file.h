#pragma once
// The protocol of looking at the request file: a look that knows whether
// the key belongs to the version of the file it describes, a write that is
// tried again while another program holds the file for a moment, and the
// poll that looks again until an answer or a deadline.

#include <chrono>
#include <functional>
#include <string>

#include "modemswitch-request/request_system.h"

namespace request_tool {

// How often the files are looked at while waiting: modemswitch polls once a
// second, so a tenth of that finds the answer soon enough without load.
constexpr std::chrono::milliseconds kPollPeriod{100};

// What a look at the request file found. Stable when the key was read from
// the version of the file that identity describes; a file that changed under
// every one of the looks is not stable, and its key may belong to another
// version than its identity.
struct Observation {
  FileLook look;
  KeyState key;
  bool stable = true;

  // A request waits for modemswitch: the key holds a number of 1 or more.
  bool Pending() const { return key.present && key.number >= 1; }
  // The file could be read, and its key is that version's.
  bool Known() const { return stable && look.kind == FileLook::Kind::Readable; }
  // modemswitch has done the request: it deletes the key after a switching.
  bool Switched() const { return Known() && !key.present; }
  // The request is gone without a switching: the file removed, or the key
  // set to a value that requests nothing (empty, 0, a word: the way a
  // waiting tool takes its request back, or another program withdraws it).
  bool Withdrawn() const {
    return look.kind == FileLook::Kind::Missing || (Known() && key.present && key.number < 1);
  }
};

Observation Observe(RequestSystem& sys, const std::string& path);

// Writes the key (null: removes it), again while the system says that the
// file is held for a moment; the last try's status.
platform::Status WriteRequestRetrying(RequestSystem& sys, const std::string& path, const std::string* value);

// Pauses kPollPeriod (less at the end), then calls look, until look says it
// is done (true) or the deadline has passed (false). The pause comes first:
// a caller that wants a look at once makes it before.
bool PollUntil(RequestSystem& sys, std::chrono::steady_clock::time_point deadline, const std::function<bool()>& look);

}  // namespace request_tool
