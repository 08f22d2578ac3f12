#pragma once
// What the page asks of the one event loop (platform/headless): descriptors
// to wait on, one-shot timers, the state file's change notification and the
// signals that end it. Every use of the loop is here.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/status.h"

namespace web {

class WebLoop {
 public:
  WebLoop();
  ~WebLoop();
  WebLoop(const WebLoop&) = delete;
  WebLoop& operator=(const WebLoop&) = delete;

  // Blocks SIGTERM, SIGINT and SIGHUP and ends the loop on them; call it
  // before any thread starts.
  platform::Status CatchSignals();
  // onReady runs on the loop's thread whenever fd is readable (or closed
  // by its peer), until Unwatch with the id this returns; fd stays open
  // until then.
  int Watch(int fd, std::function<void()> onReady);
  void Unwatch(int id);
  // onChange runs soon after folder's file name changed; false when the
  // folder cannot be watched.
  bool WatchFile(const std::string& folder, const std::string& name, std::function<void()> onChange);

  // A timer that fires once, ms from now (again from then on a new Start).
  class Timer {
   public:
    virtual ~Timer() = default;
    virtual void Start(std::int64_t ms) = 0;
    virtual void Stop() = 0;
  };
  std::unique_ptr<Timer> NewTimer(std::function<void()> onTick);

  std::int64_t NowMs() const;
  void Run();
  void Quit();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace web
