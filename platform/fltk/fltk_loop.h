#pragma once
// The message loop on FLTK: Run() waits for and dispatches events until
// Quit(); window timers keep a drift-free grid of the monotonic clock on
// timerfds the loop waits on with the display connection.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace platform::fltk {

class FltkLoop : public EventLoop {
 public:
  FltkLoop() = default;
  void Run() override;
  void Quit() override { quit_ = true; }
  std::unique_ptr<WindowTimer> NewTimer(std::function<void()> onTick) override;
  // inotify on the folder (platform/posix/folder_change_watch.h), its
  // descriptor waited on with the display connection; null when inotify
  // refuses the folder.
  std::unique_ptr<FileWatch> WatchFile(const std::string& folder, const std::string& name,
                                       std::function<void()> onChange) override;
  // Milliseconds of the monotonic clock.
  std::int64_t NowMs() const override;
  // The same clock with sub-millisecond precision.
  static double PreciseNowMs();

 private:
  bool quit_ = false;
};

// Calls ready on the loop's thread whenever fd can be read (a signalfd, for
// one), for as long as the object lives.
class ReadableWatch {
 public:
  ReadableWatch(int fd, std::function<void()> ready);
  ~ReadableWatch();
  ReadableWatch(const ReadableWatch&) = delete;
  ReadableWatch& operator=(const ReadableWatch&) = delete;

 private:
  static void Ready(int fd, void* self);
  int fd_;
  std::function<void()> ready_;
};

}  // namespace platform::fltk
