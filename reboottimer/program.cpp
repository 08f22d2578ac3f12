#include "reboottimer/program.h"

#include <memory>
#include <string>

#include "core/cp1251.h"
#include "core/start_actions.h"
#include "platform/platform.h"
#include "reboottimer/countdown_scheme.h"

namespace reboottimer {

int RunRebootTimer(int argc, const char* const* argv) {
  platform::Gui().Initialise();
  if (argc > 1 && std::string(argv[1]) == "/ih") {
    platform::Gui().ShowMessage(core::Text("Сделано в SchemeKit."), "SchemeKit Info");
    return 0;
  }
  auto scheme = std::make_unique<CountdownScheme>();
  core::StartScheme();
  platform::Loop().Run();
  core::SetLinksLive(false);
  scheme.reset();
  return 0;
}

}  // namespace reboottimer
