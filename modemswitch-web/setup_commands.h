#pragma once
// The one-shot commands that store a secret in web.ini: --set-password and
// --new-token. A running modemswitch-web takes the new one at once.

#include <string>

namespace web {

// Asks for the password (twice, without echo, on a terminal; one line from
// anything else) and stores its hash. Returns the exit code.
int SetPassword(const std::string& folder, bool russian);

// Makes a new API token, stores its hash and prints it. Returns the exit
// code.
int NewToken(const std::string& folder, bool russian);

}  // namespace web
