/*
 * Serves the login form, the switch page, the JSON API and the event streams through
 * libmicrohttpd, driven by the program's own event loop. Start loads the sessions, makes the
 * timers, watches the files and starts the daemon; after that, Drive has to follow whatever gives
 * the library new work. Access gathers a request and passes it to Route. A switching suspends its
 * connection until the Switcher's callback has an answer, and an idle stream is suspended until
 * Broadcast has an event. All this state belongs to the loop's thread, so it has no lock.
 */
#include "modemswitch-web/web_server.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <set>
#include <utility>
#include <vector>

#include "modemswitch-web/http_text.h"
#include "modemswitch-web/page.h"
#include "modemswitch-web/secrets.h"
#include "modemswitch-web/sessions.h"
#include "modemswitch-web/switching.h"
#include "modemswitch-web/web_loop.h"
#include "platform/common/json_writer.h"
#include "platform/common/messages.h"
#include "platform/posix/lamp_state_file.h"

namespace web {

namespace {

using platform::Say;

constexpr const char* kCookieName = "session";
// No form or API request of the page comes near this; anything longer is
// refused before it is read.
constexpr std::size_t kMaxBody = 4096;
constexpr int kSwitchWaitSeconds = 10;
// Half the daemon's connection timeout of 60 seconds, so a quiet stream is still written to within
// that time.
constexpr std::int64_t kHeartbeatMs = 30 * 1000;
// A stream whose reader falls this far behind gets only the newest state.
constexpr std::size_t kMaxPending = 16 * 1024;

// Everything is forbidden first and then opened for the page's own origin. Scripts and styles
// written inside the HTML do not run under it; they must be files of their own.
const char kPolicy[] =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'self'; "
    "manifest-src 'self'; form-action 'self'; frame-ancestors 'none'; base-uri 'none'";

std::int64_t UnixNow() { return static_cast<std::int64_t>(std::time(nullptr)); }

// A header that was not sent and an empty one look the same here, which is why OriginAllowed asks
// the library for Origin itself.
std::string Header(MHD_Connection* c, const char* name) {
  const char* value = MHD_lookup_connection_value(c, MHD_HEADER_KIND, name);
  return value ? value : "";
}

// Taken from the socket and not from a header, so a client cannot choose it; the limiter counts by
// this text.
std::string ClientAddress(MHD_Connection* c) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  if (!info || !info->client_addr) return "?";
  char text[INET6_ADDRSTRLEN] = "?";
  if (info->client_addr->sa_family == AF_INET)
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(info->client_addr)->sin_addr, text, sizeof text);
  else if (info->client_addr->sa_family == AF_INET6)
    ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(info->client_addr)->sin6_addr, text, sizeof text);
  return text;
}

// A Host header that names the loopback address: without a password the
// page serves only these, so that a name turned to 127.0.0.1 by another
// site's DNS (rebinding) does not reach it.
bool LoopbackHost(const std::string& host) {
  std::string name = host;
  if (!name.empty() && name[0] == '[') {
    // "[::1]:8080" becomes "[::1]": the bracket keeps the address's own colons apart from the
    // port's. Without a closing bracket npos + 1 is 0, the name is empty and nothing matches.
    name = name.substr(0, name.find(']') + 1);
  } else if (auto colon = name.rfind(':'); colon != std::string::npos) {
    name = name.substr(0, colon);
  }
  return name == "localhost" || name == "[::1]" || name == "::1" || name.rfind("127.", 0) == 0;
}

}  // namespace

// One request from its headers to its answer.
struct Request {
  std::string body;
  // The body is longer than kMaxBody: Route then answers 413 on the routes that could use it,
  // instead of working with a part of it.
  bool tooLong = false;
  // A switching under way: the connection is suspended until it is done.
  bool switching = false;
  // Answer fills this and the two fields below; Access sends them when the library calls it again
  // after the resume.
  bool answered = false;
  unsigned status = 0;
  std::string answer;
};

// One open event stream.
struct Stream {
  void* server;  // the WebServer::Impl that keeps it
  MHD_Connection* connection;
  // Event text not yet handed to the library, which takes it from the front in pieces.
  std::string pending;
  bool suspended = false;
  // Set by Stop: what is pending still goes out before the stream ends, while gone ends it at
  // once.
  bool closing = false;
  // The reader hung up (or sent more) while the stream was suspended.
  bool gone = false;
  // While suspended the library does not watch the socket: the loop does,
  // so that a reader who goes away is let go at once, not at the next write.
  int watchId = 0;
};

struct WebServer::Impl {
  ServerSetup setup;
  WebLoop& loop;
  Switcher& switcher;
  // Null before Start has made it and after Stop. Broadcast and AnswerAwaiting check it, because
  // Start reads the state before there is a daemon to drive.
  MHD_Daemon* daemon = nullptr;
  std::unique_ptr<WebLoop::Timer> mhdTimer;
  std::unique_ptr<WebLoop::Timer> heartbeat;
  std::unique_ptr<WebLoop::Timer> settleFirst;
  std::unique_ptr<WebLoop::Timer> settleSecond;
  SessionStore sessions;
  LoginLimiter limiter;
  // The streams are not owned by this set: the free callback in Events takes each one out and
  // deletes it.
  std::set<Stream*> streams;
  std::set<MHD_Connection*> switching;  // suspended for a switching
  // Switchings done whose new state the state file does not show yet: the
  // tool sees the request taken a moment before modemswitch writes it.
  struct Awaiting {
    MHD_Connection* connection;
    Request* request;
    bool on;
  };
  std::vector<Awaiting> awaiting;
  std::unique_ptr<WebLoop::Timer> awaitingLimit;
  platform::LampState state;
  std::string stateJson;

  // sessions is built from setup.folder, so setup must stay declared before it; s has already been
  // moved from by then.
  Impl(ServerSetup s, WebLoop& l, Switcher& sw)
      : setup(std::move(s)), loop(l), switcher(sw), sessions(setup.folder + kSessionsFileName) {}

  void Log(const platform::Text& text, platform::Fill fill = {}) {
    std::fputs(("modemswitch-web: " + Say(setup.russianLog, text, fill) + "\n").c_str(), stderr);
    std::fflush(stderr);
  }

  // ---- the loop -------------------------------------------------------------

  void Drive() {
    // MHD_run does what is ready without waiting. The library then tells when it wants the next
    // call at the latest; if it names no time, the timer stops and the watched descriptors alone
    // wake it.
    MHD_run(daemon);
    MHD_UNSIGNED_LONG_LONG timeout = 0;
    if (MHD_get_timeout(daemon, &timeout) == MHD_YES)
      mhdTimer->Start(static_cast<std::int64_t>(timeout));
    else
      mhdTimer->Stop();
  }

  // ---- the state ------------------------------------------------------------

  void ReadState() {
    platform::LampState read;
    // A file that cannot be read gives the default state and not the last known one, so an old
    // state is not shown as the present one.
    if (!platform::posix::ReadLampState(setup.folder, read).ok()) read = platform::LampState{};
    state = read;
    const std::string json = StateJson(state);
    // The JSON text is compared, so the streams get an event only when something a reader would
    // see has changed.
    if (json == stateJson) return;
    // Stored before the calls below, because AnswerAwaiting sends this text as its answer.
    stateJson = json;
    Broadcast("data: " + json + "\n\n", true);
    AnswerAwaiting(false);
  }

  void Answer(MHD_Connection* c, Request& request, unsigned status, const std::string& json) {
    request.answered = true;
    request.status = status;
    request.answer = json;
    // The answer is only kept here; Access queues it on its next call. erase finds the connection
    // just once, so it is not resumed a second time.
    if (switching.erase(c) > 0) MHD_resume_connection(c);
  }

  // Answers the switchings whose state has come (all of them at the limit).
  void AnswerAwaiting(bool all) {
    bool any = false;
    for (auto it = awaiting.begin(); it != awaiting.end();) {
      if (all || (state.running && state.on == it->on)) {
        // At the limit the answer is 200 as well, with the state as it stands, since the tool did
        // report the switching as done.
        Answer(it->connection, *it->request, MHD_HTTP_OK, stateJson);
        it = awaiting.erase(it);
        any = true;
      } else {
        ++it;
      }
    }
    if (awaiting.empty() && awaitingLimit) awaitingLimit->Stop();
    // A resumed connection moves on only when the library runs again, so Drive has to follow.
    if (any && daemon) Drive();
  }

  // web.ini changed: a new password or token counts at once (a new
  // password ends every session); the address and TLS need a restart.
  void SettingsChanged() {
    LoadedSettings loaded = LoadSettings(setup.folder, setup.russianLog);
    if (!loaded.ok) {
      Log({"{error} Действуют прежние пароль и ключ.", "{error} The password and token stay as they were."},
          {{"error", loaded.error}});
      return;
    }
    // Compared before the new hash replaces the old one below. A new token or another changed
    // setting leaves the sessions alone.
    if (loaded.settings.passwordHash != setup.settings.passwordHash) {
      sessions.EndAll();
      Log({"пароль изменён: все сеансы завершены", "the password changed: every session has ended"});
    }
    setup.settings.passwordHash = loaded.settings.passwordHash;
    setup.settings.tokenHash = loaded.settings.tokenHash;
  }

  void StateChanged() {
    ReadState();
    // The kernel reports a closed file before it lets the closer's hold go:
    // the reads that follow see the end of it.
    settleFirst->Start(100);
    // Looks once more in case the first read was still too early. ReadState sends nothing while
    // the JSON stays the same, so readers do not notice the extra reads.
    settleSecond->Start(1000);
  }

  void Broadcast(const std::string& event, bool isState) {
    for (Stream* s : streams) {
      // A newer state makes the older ones worthless, so it may take their place; a heartbeat
      // carries no state and must not push one out.
      if (s->pending.size() > kMaxPending && isState) s->pending.clear();
      s->pending += event;
      // An idle stream is suspended, and the library would not ask it for the new text without
      // this.
      Resume(*s);
    }
    if (daemon) Drive();
  }

  // A stream has nothing to send: suspended, its socket watched by the loop.
  void Suspend(Stream& s) {
    s.suspended = true;
    MHD_suspend_connection(s.connection);
    const MHD_ConnectionInfo* info = MHD_get_connection_info(s.connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    // Without the descriptor the stream still wakes at the next Broadcast; only an early hang-up
    // goes unnoticed until then.
    if (!info) return;
    Stream* stream = &s;
    s.watchId = loop.Watch(info->connect_fd, [this, stream] {
      // An event stream's reader sends nothing more but its end (or, from
      // a client that queues requests, the next one): the stream ends, and
      // the library reads what came, closing the connection at its end.
      stream->gone = true;
      Resume(*stream);
      Drive();
    });
  }

  void Resume(Stream& s) {
    // The loop lets go of the socket before the library takes it back. A stream that is not
    // suspended returns below, so Broadcast can call this for every stream without resuming one
    // twice.
    if (s.watchId != 0) loop.Unwatch(s.watchId);
    s.watchId = 0;
    if (!s.suspended) return;
    s.suspended = false;
    MHD_resume_connection(s.connection);
  }

  // ---- answers --------------------------------------------------------------

  using Extra = std::initializer_list<std::pair<const char*, std::string>>;

  MHD_Result Send(MHD_Connection* c, unsigned status, const std::string& body, const char* type,
                  bool cacheable = false, Extra extra = {}) {
    // The library takes a copy, because the caller's string may be gone before the answer is sent.
    MHD_Response* r = MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
    if (!r) return MHD_NO;
    MHD_add_response_header(r, "Content-Type", type);
    MHD_add_response_header(r, "Content-Security-Policy", kPolicy);
    MHD_add_response_header(r, "X-Frame-Options", "DENY");
    MHD_add_response_header(r, "X-Content-Type-Options", "nosniff");
    // "no-referrer" would make a browser send "Origin: null" with the
    // login form, which the origin check refuses.
    MHD_add_response_header(r, "Referrer-Policy", "same-origin");
    // Route marks only the static files as cacheable, for an hour; pages and API answers carry the
    // current state or a session's token and must be fetched anew.
    MHD_add_response_header(r, "Cache-Control", cacheable ? "max-age=3600" : "no-store");
    if (!cacheable) MHD_add_response_header(r, "Pragma", "no-cache");
    // An empty value leaves the header out; Redirect relies on this when it has no cookie to set.
    for (const auto& [name, value] : extra)
      if (!value.empty()) MHD_add_response_header(r, name, value.c_str());
    // Only the API's 401 names the Bearer scheme; the login form's own 401 is HTML and goes
    // without it.
    if (status == MHD_HTTP_UNAUTHORIZED && std::strcmp(type, "application/json") == 0)
      MHD_add_response_header(r, "WWW-Authenticate", "Bearer");
    const MHD_Result result = MHD_queue_response(c, status, r);
    // Queueing took a reference of its own, so this one is given up whether it worked or not.
    MHD_destroy_response(r);
    return result;
  }

  MHD_Result Json(MHD_Connection* c, unsigned status, const std::string& json) {
    return Send(c, status, json, "application/json");
  }
  MHD_Result JsonReason(MHD_Connection* c, unsigned status, const std::string& reason) {
    return Json(c, status, "{\"reason\":" + platform::JsonString(reason) + "}");
  }
  MHD_Result Html(MHD_Connection* c, unsigned status, const std::string& page, Extra extra = {}) {
    return Send(c, status, page, "text/html; charset=utf-8", false, extra);
  }

  std::string Cookie(const std::string& id, bool end) const {
    std::string cookie = std::string(kCookieName) + "=" + (end ? "" : id) + "; Path=/; HttpOnly; SameSite=Strict";
    // Max-Age=0 makes the browser drop the cookie at once. Otherwise it lives 2592000 seconds (30
    // days), as long as the session in the store.
    cookie += end ? "; Max-Age=0" : "; Max-Age=" + std::to_string(SessionStore::kLifetimeSeconds);
    // Over plain HTTP a browser may refuse a Secure cookie, and the login would not last, so it is
    // added only with TLS.
    if (setup.settings.Tls()) cookie += "; Secure";
    return cookie;
  }

  // ---- who asks -------------------------------------------------------------

  struct Caller {
    // Points into the store's map, so read what is needed from it before a call that may erase the
    // session.
    const Session* session = nullptr;
    std::string sessionId;
    bool token = false;
    bool Known() const { return session || token; }
  };

  Caller Identify(MHD_Connection* c) {
    Caller caller;
    const std::string authorization = Header(c, "Authorization");
    if (authorization.rfind("Bearer ", 0) == 0) {
      caller.token = CheckToken(authorization.substr(7), setup.settings.tokenHash);
      return caller;  // a wrong token is no session either
    }
    if (auto id = CookieValue(Header(c, "Cookie"), kCookieName)) {
      caller.session = sessions.Find(*id, UnixNow());
      if (caller.session) caller.sessionId = *id;
    }
    return caller;
  }

  std::string OwnOrigin(MHD_Connection* c) const {
    return std::string(setup.settings.Tls() ? "https://" : "http://") + Header(c, "Host");
  }
  // The page's own origin, or none at all from a program that is no browser
  // (curl, a script); a browser always names it on a POST.
  bool OriginAllowed(MHD_Connection* c, bool required) const {
    const char* origin = MHD_lookup_connection_value(c, MHD_HEADER_KIND, "Origin");
    // Callers ask for a required Origin where a session cookie gives the right to act. The login
    // and requests with an API token pass without one, but an Origin that is there must match.
    if (!origin) return !required;
    return !Header(c, "Host").empty() && origin == OwnOrigin(c);
  }

  bool Russian(MHD_Connection* c) const { return PrefersRussian(Header(c, "Accept-Language")); }

  // ---- the routes -----------------------------------------------------------

  MHD_Result Page(MHD_Connection* c) {
    const bool russian = Russian(c);
    Caller caller = Identify(c);
    // A live session is enough, whether a password is set or not, so a reload on an open page does
    // not make a new session each time.
    if (caller.session) return Html(c, MHD_HTTP_OK, SwitchPage(russian, state, caller.session->csrf));
    if (setup.settings.passwordHash.empty()) {
      // Without a password the page is open to this machine alone.
      if (!LoopbackHost(Header(c, "Host")) || !LoopbackHost(ClientAddress(c)))
        return Html(c, MHD_HTTP_FORBIDDEN, PageText(russian, "Доступ только с этого компьютера.", "Open to this computer only."));
      std::string id;
      auto session = sessions.Create(UnixNow(), id);
      if (!session) return Html(c, MHD_HTTP_INTERNAL_SERVER_ERROR, PageText(russian, "Нет случайных чисел.", "No random numbers."));
      // The visitor gets a session without a login, so the switching requests carry a token and go
      // through the same checks as after one.
      return Html(c, MHD_HTTP_OK, SwitchPage(russian, state, session->csrf), {{"Set-Cookie", Cookie(id, false)}});
    }
    return Html(c, MHD_HTTP_OK, LoginPage(russian, ""));
  }

  MHD_Result Login(MHD_Connection* c, const std::string& body) {
    const bool russian = Russian(c);
    const std::string address = ClientAddress(c);
    // The limiter uses the loop's milliseconds; the sessions use Unix time, as their ends must
    // still mean the same after a restart.
    const std::int64_t now = loop.NowMs();
    // Asked before the password is looked at: an address that is shut out does not learn whether
    // it was right and costs no slow hash.
    if (std::int64_t wait = limiter.Wait(address, now); wait > 0) {
      // Rounded up, so that a retry after this time is not too early: 1 ms gives 1 s, and 1001 ms
      // gives 2 s.
      const std::string seconds = std::to_string((wait + 999) / 1000);
      return Html(c, MHD_HTTP_TOO_MANY_REQUESTS,
                  LoginPage(russian, Say(russian, {"Слишком много неверных паролей. Попробуйте снова через {s} с.",
                                                   "Too many wrong passwords. Try again in {s} s."},
                                         {{"s", seconds}})),
                  {{"Retry-After", seconds}});
    }
    if (!OriginAllowed(c, false))
      return Html(c, MHD_HTTP_FORBIDDEN, PageText(russian, "Запрос с чужой страницы.", "A request from another site."));
    // There is no password to check, so "/" decides whether this visitor gets a session.
    if (setup.settings.passwordHash.empty()) return Redirect(c, "/");
    auto password = FormField(body, "password");
    if (!password || !CheckPassword(*password, setup.settings.passwordHash)) {
      // The failure that starts a block is itself still answered with 401; the next attempt from
      // the address gets the 429 above.
      const std::int64_t wait = limiter.Failed(address, now);
      Log({"неверный пароль с адреса {address}", "wrong password from {address}"}, {{"address", address}});
      if (wait > 0)
        Log({"адрес {address}: слишком много неверных паролей, вход закрыт на {s} с",
             "{address}: too many wrong passwords, shut out for {s} s"},
            {{"address", address}, {"s", std::to_string(wait / 1000)}});
      return Html(c, MHD_HTTP_UNAUTHORIZED, LoginPage(russian, Say(russian, {"Неверный пароль.", "Wrong password."})));
    }
    limiter.Succeeded(address);
    std::string id;
    auto session = sessions.Create(UnixNow(), id);
    if (!session) return Html(c, MHD_HTTP_INTERNAL_SERVER_ERROR, PageText(russian, "Нет случайных чисел.", "No random numbers."));
    // A failed save does not stop the login: the session works from memory until the program ends.
    if (!sessions.SaveStatus().ok())
      Log({"сеансы не сохранены ({cause}): после перезапуска нужно войти снова",
           "the sessions are not kept ({cause}): a restart logs everyone out"},
          {{"cause", sessions.SaveStatus().ToString()}});
    return Redirect(c, "/", Cookie(id, false));
  }

  MHD_Result Redirect(MHD_Connection* c, const std::string& to, const std::string& cookie = {}) {
    // A 303 makes the browser fetch the target with GET, so a reload afterwards does not send the
    // form again.
    return Send(c, MHD_HTTP_SEE_OTHER, "", "text/plain", false, {{"Set-Cookie", cookie}, {"Location", to}});
  }

  MHD_Result Logout(MHD_Connection* c, const std::string& body) {
    Caller caller = Identify(c);
    if (!caller.session) return Redirect(c, "/", Cookie("", true));
    // The token may come as a form field or as a header; the field counts when both are there.
    const std::string token = FormField(body, "csrf").value_or(Header(c, "X-CSRF-Token"));
    if (!OriginAllowed(c, true) || !SameText(token, caller.session->csrf))
      return Html(c, MHD_HTTP_FORBIDDEN, PageText(Russian(c), "Запрос с чужой страницы.", "A request from another site."));
    // This erases the entry caller.session points to, so the pointer must not be used after it.
    sessions.End(caller.sessionId);
    return Redirect(c, "/", Cookie("", true));
  }

  MHD_Result Events(MHD_Connection* c) {
    // The stream opens with the present state, so a reader needs no second request for it; "retry:
    // 1000" asks the browser to reconnect after one second.
    auto* stream = new Stream{this, c, "retry: 1000\ndata: " + stateJson + "\n\n"};
    MHD_Response* r = MHD_create_response_from_callback(
        MHD_SIZE_UNKNOWN, 1024,
        [](void* cls, uint64_t, char* buf, size_t max) -> ssize_t {
          auto* s = static_cast<Stream*>(cls);
          if (s->gone) return MHD_CONTENT_READER_END_OF_STREAM;
          if (!s->pending.empty()) {
            // The library's buffer may be smaller than what waits: with room for 1024 bytes and
            // 1500 pending, 1024 go now and 476 at the next call.
            const std::size_t n = std::min(max, s->pending.size());
            std::memcpy(buf, s->pending.data(), n);
            s->pending.erase(0, n);
            return static_cast<ssize_t>(n);
          }
          if (s->closing) return MHD_CONTENT_READER_END_OF_STREAM;
          // Nothing to say: the connection waits, suspended, for the next
          // change (no busy loop).
          static_cast<WebServer::Impl*>(s->server)->Suspend(*s);
          // 0 means nothing for now; as the connection has just been suspended, the library does
          // not ask again before Resume.
          return 0;
        },
        stream,
        [](void* cls) {
          auto* s = static_cast<Stream*>(cls);
          auto* server = static_cast<WebServer::Impl*>(s->server);
          // The watch's callback holds this pointer, so the watch must go before the stream is
          // deleted.
          if (s->watchId != 0) server->loop.Unwatch(s->watchId);
          server->streams.erase(s);
          delete s;
        });
    if (!r) {
      // Without a response the free callback does not run, so the stream is deleted here.
      delete stream;
      return MHD_NO;
    }
    streams.insert(stream);
    MHD_add_response_header(r, "Content-Type", "text/event-stream");
    MHD_add_response_header(r, "Cache-Control", "no-store");
    MHD_add_response_header(r, "X-Content-Type-Options", "nosniff");
    MHD_add_response_header(r, "Content-Security-Policy", kPolicy);
    const MHD_Result result = MHD_queue_response(c, MHD_HTTP_OK, r);
    // If queueing failed, this gives up the last reference, and the free callback takes the stream
    // out of the set and deletes it.
    MHD_destroy_response(r);
    return result;
  }

  MHD_Result Switch(MHD_Connection* c, Request& request, SwitchVerb verb) {
    const bool russian = Russian(c);
    Caller caller = Identify(c);
    if (!caller.Known()) return JsonReason(c, MHD_HTTP_UNAUTHORIZED, Say(russian, {"нужен вход", "login needed"}));
    // A browser adds the cookie to a request by itself, so a session must also show the page's
    // origin and its token. An API token is added by the caller on purpose, so there a missing
    // Origin is accepted.
    if (caller.session) {
      if (!OriginAllowed(c, true))
        return JsonReason(c, MHD_HTTP_FORBIDDEN, Say(russian, {"запрос с чужой страницы", "a request from another site"}));
      if (!SameText(Header(c, "X-CSRF-Token"), caller.session->csrf))
        return JsonReason(c, MHD_HTTP_FORBIDDEN, Say(russian, {"нет верного X-CSRF-Token", "no valid X-CSRF-Token"}));
    } else if (!OriginAllowed(c, false)) {
      return JsonReason(c, MHD_HTTP_FORBIDDEN, Say(russian, {"запрос с чужой страницы", "a request from another site"}));
    }
    if (!request.body.empty())
      return JsonReason(c, MHD_HTTP_BAD_REQUEST, Say(russian, {"у этого запроса нет тела", "this request takes no body"}));
    // Read afresh, because both the check below and a toggle's goal depend on the state as it is
    // now.
    ReadState();
    if (!state.running)
      return JsonReason(c, MHD_HTTP_SERVICE_UNAVAILABLE, Say(russian, {"modemswitch не запущен", "modemswitch is not running"}));
    // Tells Access that the next calls for this request belong to a switching and must not be
    // routed again.
    request.switching = true;
    switching.insert(c);
    MHD_suspend_connection(c);
    // A toggle aims at the opposite of the state just read: with state.on true, wanted is false.
    const bool wanted = verb == SwitchVerb::On ? true : verb == SwitchVerb::Off ? false : !state.on;
    // The callback runs later, from Collect. It holds request by reference, which works because
    // the suspended connection keeps it: completed deletes it only when the request ends.
    switcher.Start(verb, russian, [this, c, &request, russian, wanted](const SwitchResult& result) {
      switch (result.kind) {
        case SwitchResult::Kind::Done:
          ReadState();
          if (state.running && state.on == wanted) {
            Answer(c, request, MHD_HTTP_OK, stateJson);
          } else {
            // The tool is done, but the file does not show it yet. The next ReadState that sees
            // the wanted state answers through AnswerAwaiting, or the timer does after 2 seconds.
            awaiting.push_back({c, &request, wanted});
            awaitingLimit->Start(2000);
          }
          break;
        case SwitchResult::Kind::NotRunning:
          Answer(c, request, MHD_HTTP_SERVICE_UNAVAILABLE,
                 "{\"reason\":" + platform::JsonString(Say(russian, {"modemswitch не запущен", "modemswitch is not running"})) + "}");
          break;
        case SwitchResult::Kind::NoAnswer:
          Answer(c, request, MHD_HTTP_GATEWAY_TIMEOUT, "{\"reason\":" + platform::JsonString(result.message) + "}");
          break;
        case SwitchResult::Kind::Failed:
          Answer(c, request, MHD_HTTP_INTERNAL_SERVER_ERROR, "{\"reason\":" + platform::JsonString(result.message) + "}");
          break;
      }
      // An answer given above has only resumed the connection; this makes the library call Access,
      // which sends it.
      Drive();
    });
    // No answer is queued yet; MHD_YES keeps the suspended connection open, while MHD_NO would
    // close it.
    return MHD_YES;
  }

  MHD_Result Route(MHD_Connection* c, const std::string& url, const std::string& method, Request& request) {
    // HEAD takes the same way as GET, since the library leaves out the body by itself.
    const bool get = method == "GET" || method == "HEAD";
    const bool post = method == "POST";
    const bool russian = Russian(c);
    if (url.find("..") != std::string::npos || url.empty() || url[0] != '/')
      return Send(c, MHD_HTTP_BAD_REQUEST, PageText(russian, "Неверный путь.", "Bad path."), "text/plain; charset=utf-8");
    struct Static {
      const char* path;
      const char* type;
      std::string body;
    };
    // Served before anyone is identified, because the login form needs its style too. The list is
    // built at each request, as the manifest depends on the reader's language.
    const Static files[] = {{"/app.js", "text/javascript; charset=utf-8", kScript},
                            {"/style.css", "text/css; charset=utf-8", kStyle},
                            {"/icon.svg", "image/svg+xml", kIcon},
                            {"/manifest.webmanifest", "application/manifest+json", Manifest(russian)}};
    auto wrongMethod = [&] {
      return Send(c, MHD_HTTP_METHOD_NOT_ALLOWED, PageText(russian, "Метод не поддерживается.", "Method not allowed."),
                  "text/plain; charset=utf-8");
    };
    for (const Static& f : files) {
      if (url != f.path) continue;
      return get ? Send(c, MHD_HTTP_OK, f.body, f.type, true) : wrongMethod();
    }
    // Comes before the routes that read the body, so a form that was cut short is not taken for a
    // whole one.
    if (request.tooLong)
      return Send(c, MHD_HTTP_CONTENT_TOO_LARGE, PageText(russian, "Запрос слишком велик.", "Request too large."),
                  "text/plain; charset=utf-8");
    if (url == "/") return get ? Page(c) : wrongMethod();
    if (url == "/login") return post ? Login(c, request.body) : get ? Redirect(c, "/") : wrongMethod();
    if (url == "/logout") return post ? Logout(c, request.body) : wrongMethod();
    if (url == "/api/state" || url == "/api/events") {
      if (!get) return wrongMethod();
      if (!Identify(c).Known()) return JsonReason(c, MHD_HTTP_UNAUTHORIZED, Say(russian, {"нужен вход", "login needed"}));
      // Brings stateJson up to date first, since both answers below are made from that text.
      ReadState();
      return url == "/api/state" ? Json(c, MHD_HTTP_OK, stateJson) : Events(c);
    }
    const struct {
      const char* path;
      SwitchVerb verb;
    } verbs[] = {{"/api/on", SwitchVerb::On}, {"/api/off", SwitchVerb::Off}, {"/api/toggle", SwitchVerb::Toggle}};
    for (const auto& v : verbs) {
      if (url != v.path) continue;
      // Only a POST switches, so following a link or loading a page ahead of time changes nothing.
      return post ? Switch(c, request, v.verb) : wrongMethod();
    }
    return Send(c, MHD_HTTP_NOT_FOUND, PageText(russian, "Нет такой страницы.", "No such page."), "text/plain; charset=utf-8");
  }

  MHD_Result Access(MHD_Connection* c, const char* url, const char* method, const char* version, const char* upload,
                    size_t* uploadSize, void** context) {
    // The library calls this several times for one request: first with the headers alone and a
    // null context, then for each piece of the body, and at last with an upload size of 0, when
    // the answer is due. After a switching it calls again once the connection is resumed.
    auto* request = static_cast<Request*>(*context);
    if (!request) {
      request = new Request;
      *context = request;
      const std::string length = Header(c, "Content-Length");
      // More than nine digits are refused by their number, before strtoul could meet a value out
      // of range. A length of exactly 4096 still passes.
      if (!length.empty() && (length.size() > 9 || std::strtoul(length.c_str(), nullptr, 10) > kMaxBody)) {
        // Refused before a byte of it is read; the library closes the
        // connection after this answer.
        request->tooLong = true;
        return Send(c, MHD_HTTP_CONTENT_TOO_LARGE, "Request too large.\n", "text/plain; charset=utf-8");
      }
      return MHD_YES;
    }
    if (request->switching) {
      // Nothing to send yet; the request waits on without being routed a second time.
      if (!request->answered) return MHD_YES;
      request->switching = false;
      return Json(c, request->status, request->answer);
    }
    if (*uploadSize != 0) {
      // A chunked body comes without Content-Length, so the size is checked again as the pieces
      // arrive.
      if (request->body.size() + *uploadSize > kMaxBody)
        request->tooLong = true;
      else
        request->body.append(upload, *uploadSize);
      *uploadSize = 0;
      // The size set to 0 above tells the library that the piece is used up, kept or not;
      // otherwise it would offer it again.
      return MHD_YES;
    }
    // The origin checks need the Host, which HTTP/1.1 makes a must.
    if (std::strcmp(version, MHD_HTTP_VERSION_1_0) != 0 && Header(c, "Host").empty())
      return Send(c, MHD_HTTP_BAD_REQUEST, "No Host header.\n", "text/plain; charset=utf-8");
    return Route(c, url, method, *request);
  }
};

WebServer::WebServer(ServerSetup setup, WebLoop& loop, Switcher& switcher)
    : impl_(std::make_unique<Impl>(std::move(setup), loop, switcher)) {}

// The library's callbacks point into Impl, so the daemon must be stopped before Impl is destroyed.
WebServer::~WebServer() { Stop(); }

platform::Status WebServer::Start() {
  Impl& s = *impl_;
  // A session file that cannot be read costs its users a new login but does not keep the server
  // from starting.
  if (platform::Status loaded = s.sessions.Load(static_cast<std::int64_t>(std::time(nullptr))); !loaded.ok())
    s.Log({"сеансы не прочитаны ({cause}): нужно войти снова", "the sessions cannot be read ({cause}): log in again"},
          {{"cause", loaded.ToString()}});
  // The timers are made before the file watches, whose callbacks start them.
  s.mhdTimer = s.loop.NewTimer([&s] { s.Drive(); });
  s.settleFirst = s.loop.NewTimer([&s] { s.ReadState(); });
  s.settleSecond = s.loop.NewTimer([&s] { s.ReadState(); });
  s.awaitingLimit = s.loop.NewTimer([&s] { s.AnswerAwaiting(true); });
  s.heartbeat = s.loop.NewTimer([&s] {
    // A line that begins with a colon is a comment in an event stream: readers skip it, yet it
    // keeps traffic on the connection.
    s.Broadcast(": \n\n", false);
    // The timer fires once, so each beat has to start the next.
    s.heartbeat->Start(kHeartbeatMs);
  });
  // Fills stateJson before the first request can ask for it.
  s.ReadState();
  if (!s.loop.WatchFile(s.setup.folder, platform::kLampStateFileName, [&s] { s.StateChanged(); }))
    return platform::Status::Error(platform::Status::Source::Other, 0, "inotify " + s.setup.folder,
                                   Say(s.setup.russianLog, {"за папкой нельзя следить", "the folder cannot be watched"}));

  // No change to web.ini goes unseen; a folder that cannot be watched was
  // refused above.
  s.loop.WatchFile(s.setup.folder, kSettingsFileName, [&s] { s.SettingsChanged(); });

  const ListenAddress& listen = s.setup.settings.listen;
  // No flag asks for a thread of the library's own, so it works only inside Drive. Suspend and
  // Switch need MHD_ALLOW_SUSPEND_RESUME.
  unsigned flags = MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ERROR_LOG;
  if (listen.address.ss_family == AF_INET6) flags |= MHD_USE_IPv6;
  if (s.setup.settings.Tls()) flags |= MHD_USE_TLS;
  auto access = [](void* cls, MHD_Connection* c, const char* url, const char* method, const char* version,
                   const char* upload, size_t* uploadSize, void** context) -> MHD_Result {
    return static_cast<Impl*>(cls)->Access(c, url, method, version, upload, uploadSize, context);
  };
  auto completed = [](void*, MHD_Connection* c, void** context, MHD_RequestTerminationCode) {
    // Runs when the request is over, answered or broken off, and frees what Access made; a context
    // still null does no harm to delete.
    auto* request = static_cast<Request*>(*context);
    (void)c;
    delete request;
    *context = nullptr;
  };
  MHD_OptionItem tls[] = {
      {MHD_OPTION_HTTPS_MEM_CERT, 0, const_cast<char*>(s.setup.certPem.c_str())},
      {MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char*>(s.setup.keyPem.c_str())},
      {MHD_OPTION_END, 0, nullptr}};
  // MHD_OPTION_ARRAY is passed in either case, so plain HTTP gives it a list with nothing but the
  // end mark.
  MHD_OptionItem none[] = {{MHD_OPTION_END, 0, nullptr}};
  s.daemon = MHD_start_daemon(
      flags, static_cast<uint16_t>(listen.port), nullptr, nullptr, access, &s,
      MHD_OPTION_SOCK_ADDR, reinterpret_cast<const sockaddr*>(&listen.address),
      MHD_OPTION_NOTIFY_COMPLETED, static_cast<MHD_RequestCompletedCallback>(completed), nullptr,
      // One address cannot take every connection (open pages, scripts and
      // the event streams of a household stay far below it).
      MHD_OPTION_CONNECTION_LIMIT, 512u, MHD_OPTION_PER_IP_CONNECTION_LIMIT, 128u,
      MHD_OPTION_CONNECTION_TIMEOUT, 60u,
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<size_t>(32 * 1024),
      MHD_OPTION_ARRAY, s.setup.settings.Tls() ? tls : none,
      MHD_OPTION_END);
  if (!s.daemon) {
    // Kept before another call can change it. A 0 means the library gave no cause, and the address
    // is then reported as in use.
    const int error = errno;
    return platform::Status::Error(platform::Status::Source::Errno, error ? error : EADDRINUSE, "listen " + listen.text,
                                   std::strerror(error ? error : EADDRINUSE));
  }
  const MHD_DaemonInfo* info = MHD_get_daemon_info(s.daemon, MHD_DAEMON_INFO_EPOLL_FD);
  if (!info) return platform::Status::Error(platform::Status::Source::Other, 0, "libmicrohttpd", "no epoll descriptor");
  // The epoll descriptor is readable as soon as one of the library's sockets has work, so this
  // single watch covers all connections it is waiting on.
  s.loop.Watch(info->epoll_fd, [&s] { s.Drive(); });
  // A finished switching wakes the same loop, so its callback runs on the thread that drives the
  // library.
  s.loop.Watch(s.switcher.WakeFd(), [&s] { s.switcher.Collect(); });
  s.heartbeat->Start(kHeartbeatMs);
  // The first run also sets the timer for the library's next call.
  s.Drive();
  return platform::Status::Ok();
}

void WebServer::Stop() {
  Impl& s = *impl_;
  // Makes a second call harmless: the destructor calls Stop even when it was called before.
  if (!s.daemon) return;
  // Every suspended connection is let go first: the library stops no daemon
  // that still holds one.
  for (Stream* stream : s.streams) {
    stream->closing = true;
    s.Resume(*stream);
  }
  // These are resumed without an answer: answered is still false, so Access sends nothing, and
  // stopping the daemon closes them.
  for (MHD_Connection* c : s.switching) MHD_resume_connection(c);
  s.switching.clear();
  // The requests these entries point to are deleted when the daemon ends them.
  s.awaiting.clear();
  // Carries out the resumes asked for above before the daemon is stopped.
  MHD_run(s.daemon);
  MHD_stop_daemon(s.daemon);
  s.daemon = nullptr;
}

}  // namespace web
