#include "modemswitch/program.h"

#include <memory>
#include <string>

#include "core/cp1251.h"
#include "core/start_actions.h"
#include "modemswitch/main_scheme.h"
#include "platform/platform.h"

namespace modemswitch {

int RunModemSwitch(int argc, const char* const* argv) {
  platform::Gui().Initialise();
  if (argc > 1 && std::string(argv[1]) == "/ih") {
    platform::Gui().ShowMessage(core::Text("Сделано в SchemeKit."), "SchemeKit Info");
    return 0;
  }
  auto scheme = std::make_unique<MainScheme>();
  core::StartScheme();
  platform::Loop().Run();
  core::SetLinksLive(false);
  scheme.reset();  // elements in reverse creation order
  return 0;
}

}  // namespace modemswitch
