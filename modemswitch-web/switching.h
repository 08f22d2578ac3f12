#pragma once
// The page's one road to a switching: the request tool's own logic
// (modemswitch-request on|off|toggle --wait), run on a worker thread so that
// the page goes on serving while modemswitch takes its steps. One switching
// at a time, in the order asked; each answer comes back on the loop's
// thread, through Collect() when WakeFd() is readable.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace web {

enum class SwitchVerb { On, Off, Toggle };

struct SwitchResult {
  enum class Kind { Done, NotRunning, NoAnswer, Failed };
  Kind kind = Kind::Failed;
  std::string message;  // what the tool said, for a failure
};

class Switcher {
 public:
  // folder: modemswitch's files folder; waitSeconds: the tool's --wait.
  Switcher(std::string folder, int waitSeconds);
  ~Switcher();
  Switcher(const Switcher&) = delete;
  Switcher& operator=(const Switcher&) = delete;

  bool Ready() const { return wakeFd_ >= 0; }
  int WakeFd() const { return wakeFd_; }
  // Queues a switching; done runs on the loop's thread from Collect().
  void Start(SwitchVerb verb, bool russian, std::function<void(const SwitchResult&)> done);
  // Hands the finished switchings' results to their callers and starts the
  // next one.
  void Collect();

 private:
  struct Job {
    SwitchVerb verb;
    bool russian;
    std::function<void(const SwitchResult&)> done;
  };
  void StartNext();

  std::string folder_;
  int waitSeconds_;
  int wakeFd_ = -1;
  std::deque<Job> queue_;  // the first one runs while running_
  bool running_ = false;
  std::thread worker_;
  std::mutex mutex_;
  bool finished_ = false;  // under mutex_
  SwitchResult result_;    // under mutex_
};

}  // namespace web
