#pragma once
// Looks at the request file as soon as it changes, beside the poll timer's
// look once a second, so that a request is acted on when it is written.
//
// It is not an element: it has no points and no links. When the installed
// event loop reports a change of "vr.ini" (platform::EventLoop::WatchFile),
// it fires the poll timer's Tick link, so the look is the very one the
// timer's tick makes: RequestSetting.Read, the same key, the same Toggle,
// the same deletion after the switching, the same step at which "ATH1\r"
// goes out. The poll timer keeps ticking once a second as before, for
// folders whose changes are not reported and for anything the
// notifications miss.
//
// Repeated notifications are harmless: the key stays in the file until the
// switching it asked for is complete, and a Toggle while the sequencer's
// step timer runs changes nothing, so one request toggles the lamp once;
// modemswitch's own deletion of the key is a change too, and its look reads
// no request. That same rule would keep a request written in the last step
// of a switching (after the key's deletion, before the step timer halts)
// waiting for the next tick: so the look is made once more 150 ms after the
// last change, when that step is over (a window timer of the loop, not an
// element).

#include <memory>

#include "elements/ini_value.h"
#include "elements/timer.h"
#include "platform/platform.h"

namespace modemswitch {

class RequestWatch {
 public:
  // Watches the file of requestSetting through the installed loop (none,
  // or a loop without notifications: the poll timer alone looks).
  RequestWatch(elements::Timer& pollTimer, const elements::IniValue& requestSetting);
  RequestWatch(const RequestWatch&) = delete;
  RequestWatch& operator=(const RequestWatch&) = delete;

  bool Watching() const { return watch_ != nullptr; }

 private:
  void Changed();
  void Look();

  elements::Timer& pollTimer_;
  std::unique_ptr<platform::FileWatch> watch_;
  std::unique_ptr<platform::WindowTimer> again_;
};

}  // namespace modemswitch
