#pragma once
// The page for the phone and what it loads: the login form, the switch
// page, its script, its style, its icon and its manifest, all served by
// modemswitch-web itself (nothing from outside), in Russian or English.

#include <string>

#include "platform/lamp_state.h"

namespace web {

// The state as the API and the event stream give it:
// {"state":"on"|"off"|"unknown","running":bool,"since":"...","error":"..."|null}.
std::string StateJson(const platform::LampState& state);

// The login form; message: a line above it ("" for none).
std::string LoginPage(bool russian, const std::string& message);
// The switch page with the state as it is now and the session's token for
// the switching requests.
std::string SwitchPage(bool russian, const platform::LampState& state, const std::string& csrf);

// A short sentence for an answer that is not the page (a refusal, a fault).
std::string PageText(bool russian, const char* ru, const char* en);

extern const char kScript[];
extern const char kStyle[];
extern const char kIcon[];
std::string Manifest(bool russian);

}  // namespace web
