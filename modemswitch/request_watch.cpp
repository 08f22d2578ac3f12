#include "modemswitch/request_watch.h"

#include <string>

#include "core/link.h"

namespace modemswitch {

namespace {
// Longer than one step of the sequencer (100 ms).
constexpr int kAgainMs = 150;
}  // namespace

RequestWatch::RequestWatch(elements::Timer& pollTimer, const elements::IniValue& requestSetting)
    : pollTimer_(pollTimer) {
  platform::EventLoop* loop = platform::Installed().loop;
  if (!loop) return;
  const std::string path = elements::IniValue::ResolveFileName(requestSetting.settings.FileName);
  const std::size_t slash = path.find_last_of("/\\");
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  watch_ = loop->WatchFile(folder, name, [this] { Changed(); });
  if (watch_) {
    again_ = loop->NewTimer([this] {
      again_->Stop();
      Look();
    });
  }
}

void RequestWatch::Changed() {
  Look();
  again_->Start(kAgainMs);  // from the last change of a burst
}

void RequestWatch::Look() {
  // Only while polling: not before StartPolling (the settings are still
  // being loaded) and not once the links are inert at the end.
  if (!pollTimer_.IsRunning() || !core::LinksLive()) return;
  core::FireLinkNull(pollTimer_.Tick);
}

}  // namespace modemswitch
