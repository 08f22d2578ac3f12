#pragma once
// What the bridge knows of modemswitch: the state file as last read, and
// whether its folder is there. It reads the file when told of a change and
// again 100 ms and 1 s after it (the kernel reports a closed file before it
// lets the closer's hold go, so the reads that follow see the end of it),
// and logs what a user would want to know: modemswitch starting and ending,
// the error it shows, the file or the folder going and coming back.

#include <chrono>
#include <optional>
#include <string>

#include "modemswitch-mqtt/broker_link.h"
#include "platform/lamp_state.h"
#include "platform/status.h"

namespace mqtt_bridge {

struct StateRead {
  platform::Status status;
  platform::LampState state;
  bool present = false;  // the file exists (a missing file reads as not running)
};

class StateSource {
 public:
  virtual ~StateSource() = default;
  virtual StateRead Read() = 0;
};

class StateFollower {
 public:
  StateFollower(StateSource& source, LogSink& log, Voice voice, std::string folder)
      : source_(source), log_(log), say_(voice), folder_(std::move(folder)) {}

  // Reads the file now; false when it cannot be read (what was last seen
  // stays).
  bool Read();
  // The file or its folder changed: read now and twice more soon.
  void Changed(Clock::time_point now);
  // The files folder went away (deleted, unmounted) or came back; both
  // return false when nothing changed.
  bool FolderGone();
  bool FolderBack(Clock::time_point now);

  // The later reads; each returns whether it read.
  bool Tick(Clock::time_point now);
  Clock::time_point NextDue() const;

  // Something was read since the start.
  bool HaveRead() const { return haveRead_; }
  const platform::LampState& lamp() const { return lamp_; }
  // The folder is there, the last read worked and modemswitch runs.
  bool Running() const { return folderPresent_ && readOk_ && lamp_.running; }
  bool FolderPresent() const { return folderPresent_; }

 private:
  StateSource& source_;
  LogSink& log_;
  Voice say_;
  std::string folder_;

  bool readOk_ = false;
  bool present_ = false;
  bool folderPresent_ = true;
  platform::LampState lamp_;
  std::string lastReadError_;
  bool haveRead_ = false;
  std::optional<Clock::time_point> settleFirst_;
  std::optional<Clock::time_point> settleSecond_;
};

}  // namespace mqtt_bridge
