/*
 * Wraps the headless event loop: descriptors, file changes, signals and timers are registered
 * here, and their callbacks run from the loop. Parts holds the loop, the signal receiver and the
 * file watches, so the header needs none of their types.
 */
#include "modemswitch-web/web_loop.h"

#include <signal.h>

#include <algorithm>

#include "platform/headless/headless_loop.h"
#include "platform/headless/signal_receiver.h"

namespace web {

// Members are destroyed from the last to the first: the file watches and the signal receiver go
// while the loop still exists, so loop must stay first.
struct WebLoop::Parts {
  platform::headless::HeadlessLoop loop;
  platform::headless::SignalReceiver signals;
  std::vector<std::unique_ptr<platform::FileWatch>> fileWatches;
};

namespace {

class OneShot : public WebLoop::Timer {
 public:
  OneShot(platform::EventLoop& loop, std::function<void()> onTick) : onTick_(std::move(onTick)) {
    timer_ = loop.NewTimer([this] {
      // Stopped before onTick_ runs, so that the callback can start the same timer again; a stop
      // after it would cancel that new start.
      timer_->Stop();
      onTick_();
    });
  }
  void Start(std::int64_t ms) override {
    // A wait of 0 becomes 1 ms, and a longer one than a day is cut to 86400000 ms, which fits an
    // int.
    timer_->Start(static_cast<int>(std::clamp<std::int64_t>(ms, 1, 24 * 3600 * 1000)));
  }
  void Stop() override { timer_->Stop(); }

 private:
  std::function<void()> onTick_;
  std::unique_ptr<platform::WindowTimer> timer_;
};

}  // namespace

WebLoop::WebLoop() : parts_(std::make_unique<Parts>()) {}
WebLoop::~WebLoop() = default;

platform::Status WebLoop::CatchSignals() {
  platform::Status status = parts_->signals.Open({SIGTERM, SIGINT, SIGHUP});
  if (!status.ok()) return status;
  parts_->loop.Watch(parts_->signals.Fd(), [this] {
    while (parts_->signals.Next() != 0) parts_->loop.Quit();
  });
  return status;
}

int WebLoop::Watch(int fd, std::function<void()> onReady) { return parts_->loop.Watch(fd, std::move(onReady)); }
void WebLoop::Unwatch(int id) { parts_->loop.Unwatch(id); }

bool WebLoop::WatchFile(const std::string& folder, const std::string& name, std::function<void()> onChange) {
  auto watch = parts_->loop.WatchFile(folder, name, std::move(onChange));
  if (!watch) return false;
  // Dropped here, the watch would be destroyed at the end of this call, so Parts keeps it.
  parts_->fileWatches.push_back(std::move(watch));
  return true;
}

std::unique_ptr<WebLoop::Timer> WebLoop::NewTimer(std::function<void()> onTick) {
  return std::make_unique<OneShot>(parts_->loop, std::move(onTick));
}

std::int64_t WebLoop::NowMs() const { return parts_->loop.NowMs(); }
void WebLoop::Run() { parts_->loop.Run(); }
void WebLoop::Quit() { parts_->loop.Quit(); }

}  // namespace web
