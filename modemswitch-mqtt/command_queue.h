#pragma once
// The commands from the broker, run through the request tool: one run at a
// time, in the order the commands came; a newer command replaces one still
// waiting; each run has a deadline, after which the tool is killed.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "modemswitch-mqtt/broker_link.h"

namespace mqtt_bridge {

// Runs modemswitch-request with a verb; the end of a run comes back as
// CommandQueue::Ended.
class RequestRunner {
 public:
  virtual ~RequestRunner() = default;
  // The run's id (its process id), or -1 with error set.
  virtual int Start(Command command, std::string& error) = 0;
  virtual void Kill(int id) = 0;
};

// How the request tool's end is told.
struct RequestEnd {
  bool exited = true;  // false: killed by a signal
  int code = 0;        // exit code or signal number
};

class CommandQueue {
 public:
  // A run of the request tool that has not ended by then is killed. The
  // tool's own longest run: up to 10 s for the folder's lock, its --wait of
  // 10 s counted from its start, then up to 10 s more for the lock to take
  // an unanswered request back; a kill before that could leave the request
  // pending.
  static constexpr std::chrono::seconds kRequestDeadline{25};

  // Whether a request may be written now: the state file is read and
  // modemswitch runs.
  enum class Gate { Open, Unreadable, NotRunning };

  CommandQueue(RequestRunner& runner, LogSink& log, Voice voice, std::function<Gate()> gate)
      : runner_(runner), log_(log), say_(voice), gate_(std::move(gate)) {}

  // A payload on the command topic.
  void Received(Clock::time_point now, const std::string& topic, const std::string& payload, bool retained);
  // The run with this id ended; false when it was none of ours. The next
  // command is not started: call RunNext.
  bool Ended(int id, RequestEnd end);
  void RunNext(Clock::time_point now);

  void Tick(Clock::time_point now);
  Clock::time_point NextDue() const;
  // A planned stop: nothing more runs, and the run under way is killed.
  void Stop();
  // The run of the request tool under way (-1: none), for the last reaping.
  int Running() const { return run_ ? run_->id : -1; }

 private:
  struct Run {
    int id;
    Command command;
    Clock::time_point deadline;
    bool killed = false;
  };

  RequestRunner& runner_;
  LogSink& log_;
  Voice say_;
  std::function<Gate()> gate_;
  std::optional<Run> run_;
  std::optional<Command> waiting_;
  bool stopped_ = false;
};

}  // namespace mqtt_bridge
