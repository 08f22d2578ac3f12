/*
 * Builds what the browser gets: the login page, the switch page, the state as JSON, the manifest,
 * and the fixed script, style and icon. SwitchPage draws a lamp state on the server, and the
 * script then redraws the same elements from objects shaped like StateJson's, which it takes from
 * the event stream and from the answers to the buttons. The two sides are tied by element ids,
 * data attributes and state words, so a change to one has to be made in the other. The functions
 * depend only on their arguments and keep nothing between calls.
 */
#include "modemswitch-web/page.h"

#include "platform/common/json_writer.h"
#include "platform/common/messages.h"

namespace web {

namespace {

using platform::Say;

// Text for HTML, in an element or an attribute's quotes.
std::string Html(const std::string& text) {
  // Works character by character, so an ampersand it has just written is not escaped again: a<b
  // becomes a&lt;b. Both kinds of quotes are replaced, so the result fits an attribute in either.
  // It does not suit text placed inside a script.
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// A modemswitch that is not running gives "unknown" even when on is set. The words are also keys
// elsewhere: the style selects on "on" and "off", and the script looks up the label under data-on,
// data-off or data-unknown, so they must not be translated or renamed alone.
const char* StateWord(const platform::LampState& s) { return !s.running ? "unknown" : s.on ? "on" : "off"; }

// Leaves the head element open, so that SwitchPage can add its token there; each caller has to
// write the closing tag.
std::string Head(bool russian) {
  return std::string("<!DOCTYPE html>\n<html lang=\"") + (russian ? "ru" : "en") +
         "\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<meta name=\"color-scheme\" content=\"light dark\">\n"
         "<title>" + Say(russian, {"Модем-выключатель", "Modem Switch"}) + "</title>\n"
         "<link rel=\"icon\" href=\"/icon.svg\" type=\"image/svg+xml\">\n"
         "<link rel=\"apple-touch-icon\" href=\"/icon.svg\">\n"
         "<link rel=\"manifest\" href=\"/manifest.webmanifest\">\n"
         "<link rel=\"stylesheet\" href=\"/style.css\">\n";
}

// "2026-12-16T18:30:05+03:00" as a person reads it: "16.12.2026 18:30".
std::string SinceText(const std::string& since) {
  // The last piece taken ends at character 16, hence the length test, which also keeps substr from
  // throwing. Text of another shape is returned as it came. The hour is shown as written, without
  // converting the offset. The script's sinceText does the same, and the two should stay alike, or
  // the time would change its look at the first update.
  if (since.size() < 16 || since[4] != '-' || since[10] != 'T') return since;
  return since.substr(8, 2) + "." + since.substr(5, 2) + "." + since.substr(0, 4) + " " + since.substr(11, 5);
}

}  // namespace

// The script's show reads exactly these four fields. An absent error is null, while an absent
// since is an empty string; the script treats both as nothing to show. Both texts go through
// JsonString, so quotes in an error message cannot break the object.
std::string StateJson(const platform::LampState& s) {
  return std::string("{\"state\":\"") + StateWord(s) + "\",\"running\":" + (s.running ? "true" : "false") +
         ",\"since\":" + platform::JsonString(s.since) +
         ",\"error\":" + (s.error.empty() ? std::string("null") : platform::JsonString(s.error)) + "}";
}

std::string PageText(bool russian, const char* ru, const char* en) { return Say(russian, {ru, en}); }

std::string LoginPage(bool russian, const std::string& message) {
  std::string page = Head(russian) + "</head>\n<body class=\"login\">\n<main>\n<h1>" +
                     Say(russian, {"Модем-выключатель", "Modem Switch"}) + "</h1>\n";
  // The message comes from the caller and is escaped; when it is empty the paragraph is left out
  // altogether, as no script on this page would look for it.
  if (!message.empty()) page += "<p id=\"message\" class=\"error\">" + Html(message) + "</p>\n";
  // A plain form that works without a script. The browser sends the input under its name,
  // "password", in a form-encoded body to /login, so the name is part of what the receiver has to
  // look for.
  page += "<form method=\"post\" action=\"/login\">\n<label for=\"password\">" + Say(russian, {"Пароль", "Password"}) +
          "</label>\n<input id=\"password\" name=\"password\" type=\"password\" autocomplete=\"current-password\" "
          "required autofocus>\n<button id=\"login\" type=\"submit\">" + Say(russian, {"Войти", "Log in"}) +
          "</button>\n</form>\n</main>\n</body>\n</html>\n";
  return page;
}

// Draws the given state in full, so the page is right before the first event arrives. Elements
// with nothing to say are still written, hidden or empty, because the script finds them by id once
// and then only changes them. Of the values, the token, the time and the error pass through Html.
std::string SwitchPage(bool russian, const platform::LampState& s, const std::string& csrf) {
  const char* word = StateWord(s);
  const std::string onWord = Say(russian, {"Включено", "On"});
  const std::string offWord = Say(russian, {"Отключено", "Off"});
  const std::string unknownWord = Say(russian, {"Неизвестно", "Unknown"});
  const std::string label = !s.running ? unknownWord : s.on ? onWord : offWord;
  // The token is put in two places: here for the script, which sends it as the X-CSRF-Token header
  // with on and off, and in a hidden field of the logout form, which is posted without the script.
  std::string page = Head(russian) + "<meta name=\"csrf-token\" content=\"" + Html(csrf) + "\">\n</head>\n";
  // Carries the chosen language to the script, which has no words of its own for these messages.
  // {time} and {why} are given no value here on purpose: the script replaces them when it has one.
  page += "<body data-on=\"" + Html(onWord) + "\" data-off=\"" + Html(offWord) + "\" data-unknown=\"" +
          Html(unknownWord) + "\" data-since=\"" + Html(Say(russian, {"с {time}", "since {time}"})) +
          "\" data-lost=\"" + Html(Say(russian, {"Нет связи с modemswitch-web, соединяемся снова…",
                                                 "No connection to modemswitch-web; connecting again…"})) +
          "\" data-failed=\"" + Html(Say(russian, {"Не удалось переключить: {why}", "The switching failed: {why}"})) +
          "\">\n<main>\n<h1>" + Say(russian, {"Модем-выключатель", "Modem Switch"}) + "</h1>\n";
  // role and aria-live let a screen reader announce the new label when the script changes it; the
  // coloured lamp is hidden from it, as it only repeats the label.
  page += "<div id=\"state\" data-state=\"" + std::string(word) + "\" role=\"status\" aria-live=\"polite\">"
          "<span id=\"lamp\" aria-hidden=\"true\"></span><span id=\"label\">" + Html(label) + "</span></div>\n";
  // The time is shown only while modemswitch runs, since otherwise the state is unknown. The
  // paragraph stays even when empty, and the style gives it a minimum height, so the buttons do
  // not jump when a time appears.
  page += "<p id=\"since\">" +
          (s.since.empty() || !s.running ? std::string() : Html(Say(russian, {"с {time}", "since {time}"}, {{"time", SinceText(s.since)}}))) +
          "</p>\n";
  // Here and for the error below, the hidden attribute follows the state, and show sets it again
  // with each new one.
  page += "<p id=\"notrunning\" class=\"warning\"" + std::string(s.running ? " hidden" : "") + ">" +
          Say(russian, {"modemswitch не запущен: лампу сейчас никто не переключит.",
                        "modemswitch is not running: nothing can switch the lamp now."}) + "</p>\n";
  page += "<p id=\"error\" class=\"error\"" + std::string(s.error.empty() ? " hidden" : "") + ">" + Html(s.error) + "</p>\n";
  page += "<div class=\"buttons\">\n<button id=\"on\" type=\"button\">" + Say(russian, {"Включить", "On"}) +
          "</button>\n<button id=\"off\" type=\"button\">" + Say(russian, {"Отключить", "Off"}) + "</button>\n</div>\n";
  // Starts hidden and without text. The script fills it from data-lost when the event stream
  // fails, and hides it once the stream opens again.
  page += "<p id=\"connection\" class=\"warning\" hidden></p>\n";
  // The script tag stands after the elements because the script looks them up as soon as it runs;
  // moved into the head as it is, it would find none of them.
  page += "<form id=\"logout\" method=\"post\" action=\"/logout\"><input type=\"hidden\" name=\"csrf\" value=\"" +
          Html(csrf) + "\"><button type=\"submit\" class=\"link\">" + Say(russian, {"Выйти", "Log out"}) +
          "</button></form>\n</main>\n<script src=\"/app.js\"></script>\n</body>\n</html>\n";
  return page;
}

// The names go through JsonString, which adds the quotes; the rest is fixed JSON. Both colours
// repeat the icon's background, so change them together.
std::string Manifest(bool russian) {
  return "{\"name\":" + platform::JsonString(Say(russian, {"Модем-выключатель", "Modem Switch"})) +
         ",\"short_name\":" + platform::JsonString(Say(russian, {"Лампа", "Lamp"})) +
         ",\"start_url\":\"/\",\"display\":\"standalone\",\"background_color\":\"#1b1d22\",\"theme_color\":\"#1b1d22\","
         "\"icons\":[{\"src\":\"/icon.svg\",\"sizes\":\"any\",\"type\":\"image/svg+xml\"}]}";
}

// The page's script: the state from the event stream, the buttons through
// the API with the session's token. Its words come from the page.
const char kScript[] = R"JS('use strict';
(function () {
  const body = document.body;
  const csrf = document.querySelector('meta[name="csrf-token"]').content;
  const state = document.getElementById('state');
  const label = document.getElementById('label');
  const since = document.getElementById('since');
  const notRunning = document.getElementById('notrunning');
  const error = document.getElementById('error');
  const connection = document.getElementById('connection');
  const buttons = [document.getElementById('on'), document.getElementById('off')];

  function sinceText(value) {
    const m = /^(\d{4})-(\d\d)-(\d\d)T(\d\d:\d\d)/.exec(value || '');
    return m ? m[3] + '.' + m[2] + '.' + m[1] + ' ' + m[4] : (value || '');
  }
  function show(s) {
    state.dataset.state = s.state;
    label.textContent = body.dataset[s.state] || s.state;
    since.textContent = s.running && s.since ? body.dataset.since.replace('{time}', sinceText(s.since)) : '';
    notRunning.hidden = s.running;
    error.hidden = !s.error;
    error.textContent = s.error || '';
  }
  function failed(why) {
    error.hidden = false;
    error.textContent = body.dataset.failed.replace('{why}', why);
  }
  function send(path) {
    buttons.forEach(function (b) { b.disabled = true; });
    fetch(path, {method: 'POST', headers: {'X-CSRF-Token': csrf}, credentials: 'same-origin'})
      .then(function (r) {
        return r.json().then(function (j) {
          if (r.ok) show(j); else failed(j.reason || r.status);
        }, function () { failed(r.status); });
      }, function (e) { failed(e.message); })
      .finally(function () { buttons.forEach(function (b) { b.disabled = false; }); });
  }
  document.getElementById('on').addEventListener('click', function () { send('/api/on'); });
  document.getElementById('off').addEventListener('click', function () { send('/api/off'); });

  function listen() {
    const events = new EventSource('/api/events');
    events.onopen = function () { connection.hidden = true; };
    events.onmessage = function (e) { show(JSON.parse(e.data)); };
    events.onerror = function () {
      connection.hidden = false;
      connection.textContent = body.dataset.lost;
      if (events.readyState === EventSource.CLOSED) {
        // Refused (the session ended) or gone: the page asks again, which
        // shows the login form when the session is over.
        setTimeout(function () { fetch('/api/state', {credentials: 'same-origin'}).then(function (r) {
          if (r.status === 401) location.reload(); else listen();
        }, function () { listen(); }); }, 1000);
      }
    };
  }
  listen();
})();
)JS";

// The colours are variables, and the dark scheme only gives new values to them; --on is left out
// there, so a lit lamp has the same yellow in both. The lamp's basic colour is the unknown one,
// and the rules for data-state "on" and "off" override it, so "unknown" needs no rule. The last
// rule is needed wherever an element has a display of its own, as #state does: without !important
// that would beat the hidden attribute.
const char kStyle[] = R"CSS(:root { color-scheme: light dark; --bg: #f4f4f1; --fg: #1b1d22; --card: #ffffff; --muted: #5d6068;
  --on: #f2b01e; --off: #9aa0a6; --unknown: #c3c6cc; --accent: #1f6feb; --danger: #b3261e; }
@media (prefers-color-scheme: dark) {
  :root { --bg: #1b1d22; --fg: #eceef2; --card: #262930; --muted: #a4a8b0; --off: #5d6068; --unknown: #44474e;
    --accent: #4c8dff; --danger: #ff8a80; }
}
* { box-sizing: border-box; }
body { margin: 0; min-height: 100vh; background: var(--bg); color: var(--fg);
  font: 18px/1.4 system-ui, -apple-system, "Segoe UI", Roboto, sans-serif; }
main { max-width: 28rem; margin: 0 auto; padding: 1.5rem 1.25rem; }
h1 { font-size: 1.3rem; font-weight: 600; margin: 0 0 1.5rem; }
#state { display: flex; align-items: center; gap: 1rem; background: var(--card); border-radius: 1rem;
  padding: 1.25rem; font-size: 1.6rem; font-weight: 600; }
#lamp { width: 3.5rem; height: 3.5rem; border-radius: 50%; background: var(--unknown); flex: none; }
#state[data-state="on"] #lamp { background: var(--on); box-shadow: 0 0 1.5rem var(--on); }
#state[data-state="off"] #lamp { background: var(--off); }
#since { color: var(--muted); margin: .5rem .25rem 1rem; min-height: 1.4em; }
.warning { color: var(--muted); font-weight: 600; }
.error { color: var(--danger); }
.buttons { display: grid; grid-template-columns: 1fr 1fr; gap: 1rem; margin: 1.5rem 0; }
button { font: inherit; font-size: 1.25rem; min-height: 4rem; border-radius: .9rem; border: 0; cursor: pointer;
  background: var(--accent); color: #fff; }
button#off { background: var(--card); color: var(--fg); border: 2px solid var(--off); }
button:disabled { opacity: .6; }
button.link { background: none; color: var(--muted); min-height: 3rem; font-size: 1rem; text-decoration: underline; }
form label { display: block; margin-bottom: .5rem; }
input[type="password"] { width: 100%; font: inherit; padding: .9rem; border-radius: .7rem;
  border: 2px solid var(--off); background: var(--card); color: var(--fg); margin-bottom: 1rem; }
body.login button { width: 100%; }
[hidden] { display: none !important; }
)CSS";

// One drawing serves as the tab's icon, the home screen icon and the manifest's only icon; being a
// vector it fits the "any" size given there. Its colours are written out, because the variables of
// the page's style do not reach an image loaded through a link.
const char kIcon[] = R"SVG(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64">
<rect width="64" height="64" rx="14" fill="#1b1d22"/>
<circle cx="32" cy="27" r="14" fill="#f2b01e"/>
<rect x="25" y="41" width="14" height="5" rx="2" fill="#c3c6cc"/>
<rect x="27" y="48" width="10" height="4" rx="2" fill="#9aa0a6"/>
</svg>
)SVG";

}  // namespace web
