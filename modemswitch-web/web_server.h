#pragma once
// The HTTP side of modemswitch-web on libmicrohttpd, driven from the one
// event loop: the daemon's epoll descriptor is watched, its timeout becomes
// a timer, and every callback runs on the loop's thread. A switching runs
// on the switcher's worker meanwhile, its connection suspended; an event
// stream is a connection suspended while it has nothing to send, its socket
// watched by the loop meanwhile so that a reader who leaves is let go at once.
//
// What it serves:
//   GET  /                 the switch page with a session, else the login form
//   POST /login            field "password": a session cookie
//   POST /logout           ends the session
//   GET  /api/state        the state as JSON
//   GET  /api/events       the state as server-sent events, at every change
//   POST /api/on, /api/off, /api/toggle
//                          switches and answers with the new state
//   GET  /app.js, /style.css, /icon.svg, /manifest.webmanifest
// The API takes a session (and, to switch, its token in X-CSRF-Token and
// the page's own Origin) or the API token as "Authorization: Bearer".

#include <cstdint>
#include <memory>
#include <string>

#include "modemswitch-web/web_settings.h"
#include "platform/status.h"

namespace web {

class WebLoop;
class Switcher;

struct ServerSetup {
  std::string folder;  // modemswitch's files folder, ending in "/"
  Settings settings;
  bool russianLog = false;  // the language of the log lines
  std::string certPem;  // with TLS: the certificate chain and its key
  std::string keyPem;
};

class WebServer {
 public:
  WebServer(ServerSetup setup, WebLoop& loop, Switcher& switcher);
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // Listens and joins the loop. The failure names the cause.
  platform::Status Start();
  // Answers what is still open, lets go of the socket.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace web
