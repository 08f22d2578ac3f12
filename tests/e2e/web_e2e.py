#!/usr/bin/env python3
"""modemswitch-web end to end without a browser: the built binaries,
modemswitchd with the virtual modem, and Python's HTTP client.

Usage: web_e2e.py --bin DIR --modem VIRTUAL_MODEM [TEST ...]
  --bin DIR   the folder of modemswitchd, modemswitch-request and
              modemswitch-web"""

import argparse
import os
import stat
import subprocess
import sys
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_lib import check, fixture_test, run_tests, wait_for  # noqa: E402
from web_lib import SLOW, Events, Site, environment, state_of  # noqa: E402

parser = argparse.ArgumentParser()
parser.add_argument("--bin", required=True)
parser.add_argument("--modem", required=True)
parser.add_argument("tests", nargs="*")
ARGS = parser.parse_args()
BIN = os.path.abspath(ARGS.bin)
PASSWORD = "lamp-пароль"


def site_test(**kw):
    return fixture_test(lambda: Site(BIN, ARGS.modem, **kw))


def bearer_that_works(s):
    """A new API token's header, once the running page takes it."""
    auth = {"Authorization": "Bearer " + s.new_token()}
    wait_for(lambda: s.request("GET", "/api/state", auth).status == 200, SLOW, "the token to work")
    return auth


@site_test()
def another_address_without_a_password_is_refused(s):
    code, _, err = s.tool("modemswitch-web", "--listen", f"0.0.0.0:{s.port}")
    check(code == 3 and "--set-password" in err, f"exit 3 with the way to set one: {code} {err!r}")
    with open(os.path.join(s.dir, "web.ini"), "w") as f:
        f.write(f"[web]\nlisten=0.0.0.0:{s.port}\n")
    code, _, err = s.tool("modemswitch-web")
    check(code == 3 and "--set-password" in err, f"listen= in web.ini likewise: {code} {err!r}")
    # --listen wins over listen=: the loopback address runs without one.
    s.start_web()
    check(s.request("GET", "/").status == 200, "served on 127.0.0.1")


@site_test(password=PASSWORD)
def a_web_ini_that_others_can_read_is_refused(s):
    path = os.path.join(s.dir, "web.ini")
    check(stat.S_IMODE(os.stat(path).st_mode) == 0o600, "--set-password keeps the file private")
    with open(path) as f:
        text = f.read()
    check("password_hash=$y$" in text and PASSWORD not in text, f"only a yescrypt hash is stored: {text!r}")
    os.chmod(path, 0o644)
    code, _, err = s.tool("modemswitch-web", "--listen", f"127.0.0.1:{s.port}")
    check(code == 3 and "other users can read it" in err and "chmod 600" in err, f"refused: {code} {err!r}")


@site_test()
def the_api_needs_a_session_or_the_token(s):
    s.start_web()
    for method, path in (("GET", "/api/state"), ("GET", "/api/events"), ("POST", "/api/on"), ("POST", "/api/toggle")):
        r = s.request(method, path)
        check(r.status == 401, f"{method} {path} without authentication: {r!r}")
        r = s.request(method, path, {"Authorization": "Bearer " + "0" * 64})
        check(r.status == 401, f"{method} {path} with a wrong token: {r!r}")
    check(s.commands() == [], "nothing switched")

    token = s.new_token()
    auth = {"Authorization": "Bearer " + token}
    with open(os.path.join(s.dir, "web.ini")) as f:
        check(token not in f.read(), "only the token's hash is stored")
    # The running page takes the new token from web.ini's change.
    wait_for(lambda: s.request("GET", "/api/state", auth).status == 200, SLOW, "the new token to work")
    state = state_of(s, auth)
    check(state == {"state": "off", "running": True, "since": state["since"], "error": None}, f"the state: {state}")
    r = s.request("POST", "/api/on", auth)
    check(r.status == 200 and r.json()["state"] == "on", f"on answers with the new state: {r!r}")
    check(r.header("Cache-Control") == "no-store", f"no cache for the API: {r!r}")
    check(s.commands() == ["ATH1"], f"the modem got ATH1: {s.commands()}")
    r = s.request("POST", "/api/toggle", auth)
    check(r.status == 200 and r.json()["state"] == "off", f"toggle: {r!r}")

    second = s.new_token()
    wait_for(lambda: s.request("GET", "/api/state", auth).status == 401, SLOW, "the old token to stop working")
    check(s.request("GET", "/api/state", {"Authorization": "Bearer " + second}).status == 200, "the new one works")


@site_test(password=PASSWORD)
def switching_needs_the_csrf_token_and_the_own_origin(s):
    s.start_web()
    cookie, csrf = s.login(PASSWORD)
    own = s.origin()
    refused = [
        ("no token", {"Cookie": cookie, "Origin": own}),
        ("a wrong token", {"Cookie": cookie, "Origin": own, "X-CSRF-Token": "1" * 64}),
        ("another origin", {"Cookie": cookie, "Origin": "http://evil.example", "X-CSRF-Token": csrf}),
        ("no origin", {"Cookie": cookie, "X-CSRF-Token": csrf}),
    ]
    for what, headers in refused:
        r = s.request("POST", "/api/on", headers)
        check(r.status == 403, f"{what}: refused: {r!r}")
    r = s.request("GET", "/api/on", {"Cookie": cookie, "Origin": own, "X-CSRF-Token": csrf})
    check(r.status == 405, f"a GET switches nothing: {r!r}")
    check(s.commands() == [], f"nothing switched: {s.commands()}")
    r = s.request("POST", "/api/on", {"Cookie": cookie, "Origin": own, "X-CSRF-Token": csrf})
    check(r.status == 200 and r.json()["state"] == "on", f"with both it switches: {r!r}")
    check(s.commands() == ["ATH1"], f"the modem got ATH1: {s.commands()}")

    page = s.request("GET", "/", {"Cookie": cookie})
    policy = page.header("Content-Security-Policy") or ""
    check("default-src 'none'" in policy and "frame-ancestors 'none'" in policy, f"the page's policy: {policy!r}")
    check(page.header("X-Frame-Options") == "DENY", "no framing")
    # Logging out ends the session.
    r = s.request("POST", "/logout", {"Cookie": cookie, "Origin": own, "X-CSRF-Token": csrf})
    check(r.status == 303 and "Max-Age=0" in (r.header("Set-Cookie") or ""), f"logout: {r!r}")
    check(s.request("GET", "/api/state", {"Cookie": cookie}).status == 401, "the old cookie no longer works")


@site_test(password=PASSWORD)
def wrong_passwords_shut_the_address_out(s):
    s.start_web()
    r = s.request("POST", "/login", {"Content-Type": "application/x-www-form-urlencoded"}, "password=nope")
    cookie = r.header("Set-Cookie")
    check(r.status == 401 and not cookie, f"a wrong password: no session: {r!r}")
    for _ in range(4):
        s.request("POST", "/login", {"Content-Type": "application/x-www-form-urlencoded"}, "password=nope")
    r = s.request("POST", "/login", {"Content-Type": "application/x-www-form-urlencoded"},
                  urllib.parse.urlencode({"password": PASSWORD}))
    check(r.status == 429 and r.header("Retry-After"), f"after five the right one too gets 429: {r!r}")
    wait_for(lambda: s.read(s.web_log).count("wrong password from 127.0.0.1") == 5, SLOW,
             lambda: f"five wrong tries logged with the address: {s.read(s.web_log)!r}")
    check("shut out for 60 s" in s.read(s.web_log), f"the block is logged: {s.read(s.web_log)!r}")


@site_test(password=PASSWORD)
def a_session_survives_a_restart_and_a_new_password_ends_it(s):
    s.start_web()
    cookie, _ = s.login(PASSWORD)
    s.stop_web()
    s.start_web()
    check(s.request("GET", "/api/state", {"Cookie": cookie}).status == 200, "the session after a restart")
    s.set_password("another")
    wait_for(lambda: s.request("GET", "/api/state", {"Cookie": cookie}).status == 401, SLOW,
             "the session to end with the new password")


@site_test()
def the_stream_follows_the_state_file_and_503_when_not_running(s):
    s.start_web()
    auth = bearer_that_works(s)
    events = Events(s, auth)
    try:
        check(events.next_state()["state"] == "off", "the stream starts with the state")
        code, _, err = s.tool("modemswitch-request", "on", "--wait", "10")
        check(code == 0, f"the request tool switches: {err!r}")
        check(events.next_state()["state"] == "on", "a switching from elsewhere shows on the stream")
        s.stop_daemon()
        wait_for(lambda: events.next_state()["state"] == "unknown", SLOW, "unknown once modemswitchd is stopped")
    finally:
        events.close()
    r = s.request("POST", "/api/on", auth)
    check(r.status == 503 and "not running" in r.json()["reason"], f"503 with a reason: {r!r}")


def check_closed_streams_are_let_go(s, auth, count):
    """Opens count streams and closes them: the server's descriptors must
    come back down well inside the keep-alive (30 s), so only the closing
    itself can have ended them."""
    fd_dir = f"/proc/{s.web.pid}/fd"

    def descriptors():
        return len(os.listdir(fd_dir))

    before = descriptors()
    streams = [Events(s, auth) for _ in range(count)]
    for e in streams:
        check(e.next_state()["state"] in ("on", "off"), "each stream starts with the state")
    check(descriptors() >= before + count, f"the streams are open: {descriptors()} descriptors, {before} before")
    for e in streams:
        e.close()
    wait_for(lambda: descriptors() <= before, 10,
             lambda: f"the closed streams to be let go: {descriptors()} descriptors, {before} before")


@site_test()
def closed_streams_are_let_go_at_once(s):
    # A stream whose reader goes away must not hold its socket until the
    # next write (a change or the keep-alive): phones come and go.
    s.start_web()
    auth = bearer_that_works(s)
    kept = Events(s, auth)
    check(kept.next_state()["state"] == "off", "the kept stream starts with the state")
    for _ in range(3):
        check_closed_streams_are_let_go(s, auth, 60)
    code, _, err = s.tool("modemswitch-request", "on", "--wait", "10")
    check(code == 0, f"the request tool switches: {err!r}")
    check(kept.next_state()["state"] == "on", "the stream that stayed open still follows the state")
    kept.close()


@site_test()
def https_with_a_certificate_made_by_openssl(s):
    cert = os.path.join(s.dir, "web.crt")
    key = os.path.join(s.dir, "web.key")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                    "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"],
                   check=True, capture_output=True, timeout=SLOW)
    with open(os.path.join(s.dir, "web.ini"), "w") as f:
        f.write(f"[web]\ncertfile={cert}\nkeyfile={key}\n")
    s.start_web()
    s.tls = cert
    r = s.request("GET", "/")
    check(r.status == 200 and "Secure" in (r.header("Set-Cookie") or ""), f"HTTPS, a Secure cookie: {r!r}")
    check_closed_streams_are_let_go(s, bearer_that_works(s), 20)
    s.tls = None
    check(s.raw(b"GET / HTTP/1.1\r\nHost: x\r\n\r\n", timeout=5)[:9] != b"HTTP/1.1 ", "no plain HTTP")


@site_test(password=PASSWORD)
def malformed_requests_get_4xx_and_never_a_crash(s):
    s.start_web()
    token = s.new_token()
    wait_for(lambda: s.request("GET", "/api/state", {"Authorization": "Bearer " + token}).status == 200, SLOW,
             "the token to work")
    bearer = f"Authorization: Bearer {token}\r\n".encode()
    host = b"Host: 127.0.0.1\r\n"
    cases = [
        ("headers over the library's limit", b"GET / HTTP/1.1\r\n" + host + b"X-Big: " + b"a" * 100000 + b"\r\n\r\n"),
        ("a broken cookie", b"GET /api/state HTTP/1.1\r\n" + host + b"Cookie: session=%%%;;==; =\x01\r\n\r\n"),
        ("a broken cookie with a token", b"GET /api/state HTTP/1.1\r\n" + host + b"Cookie: ;;;session\r\n\r\n"),
        ("bad JSON", b"POST /api/on HTTP/1.1\r\n" + host + bearer +
         b"Content-Type: application/json\r\nContent-Length: 5\r\n\r\n{bad}"),
        ("a path with ..", b"GET /../../etc/passwd HTTP/1.1\r\n" + host + b"\r\n"),
        ("a path with .. in the API", b"GET /api/../api/state HTTP/1.1\r\n" + host + bearer + b"\r\n"),
        ("an unknown method", b"BREW /api/on HTTP/1.1\r\n" + host + b"\r\n"),
        ("a body far too long", b"POST /login HTTP/1.1\r\n" + host + b"Content-Length: 100000000\r\n\r\n" + b"x" * 65536),
        ("a chunked body too long", b"POST /login HTTP/1.1\r\n" + host + b"Transfer-Encoding: chunked\r\n\r\n" +
         (b"1000\r\n" + b"p" * 4096 + b"\r\n") * 4 + b"0\r\n\r\n"),
        ("no Host in HTTP/1.1", b"GET / HTTP/1.1\r\n\r\n"),
        ("a broken form", b"POST /login HTTP/1.1\r\n" + host +
         b"Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 12\r\n\r\npassword=%zz"),
    ]
    for what, data in cases:
        answer = s.raw(data)
        status = answer[9:12]
        check(answer.startswith(b"HTTP/1.") and status[:1] == b"4", f"{what}: a 4xx: {answer[:200]!r}")
        check(s.web.poll() is None, f"{what}: still running")
    # A request line the library cannot read at all gets the connection
    # closed, with no answer.
    check(s.raw(b"GET\r\n\r\n") in (b"",) or s.raw(b"GET\r\n\r\n")[9:10] == b"4", "a broken request line")
    check(s.web.poll() is None, "still running")
    check(s.commands() == [], f"nothing switched: {s.commands()}")
    check(s.request("GET", "/").status == 200, "the page still answers")


TESTS = [
    another_address_without_a_password_is_refused,
    a_web_ini_that_others_can_read_is_refused,
    the_api_needs_a_session_or_the_token,
    switching_needs_the_csrf_token_and_the_own_origin,
    wrong_passwords_shut_the_address_out,
    a_session_survives_a_restart_and_a_new_password_ends_it,
    the_stream_follows_the_state_file_and_503_when_not_running,
    closed_streams_are_let_go_at_once,
    https_with_a_certificate_made_by_openssl,
    malformed_requests_get_4xx_and_never_a_crash,
]

if __name__ == "__main__":
    chosen = [t for t in TESTS if not ARGS.tests or t.__name__ in ARGS.tests]
    sys.exit(run_tests(chosen))
