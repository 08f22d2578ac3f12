#pragma once
// What the entries of both programs do, on whatever platform is installed:
// initialise the controls, answer a first argument of exactly "/ih" with the
// message "Сделано в SchemeKit." and nothing else, or build the main scheme
// with inert links, switch them live and run the start actions, run the
// message loop until the main window closes, and destroy the scheme.

#include <memory>
#include <string>

#include "core/cp1251.h"
#include "core/link.h"
#include "core/start_actions.h"
#include "platform/platform.h"

namespace elements {

// prepare, when given, sees the scheme once it is built, before the links go
// live: for the observers an entry adds outside the links.
template <class MainScheme>
int RunProgram(int argc, const char* const* argv, void (*prepare)(MainScheme&) = nullptr) {
  platform::Gui().Initialise();
  if (argc > 1 && std::string(argv[1]) == "/ih") {
    platform::Gui().ShowMessage(core::Text("Сделано в SchemeKit."), "SchemeKit Info");
    return 0;
  }
  auto scheme = std::make_unique<MainScheme>();
  if (prepare) prepare(*scheme);
  core::StartScheme();
  platform::Loop().Run();
  core::SetLinksLive(false);
  scheme.reset();  // elements in reverse creation order
  return 0;
}

}  // namespace elements
