"""The web page's end-to-end runs: a files folder with modemswitchd and the
virtual modem on COM 6, modemswitch-web on a free port of 127.0.0.1, and a
small HTTP client that shows every header as it came."""

import http.client
import json
import os
import re
import shutil
import socket
import ssl
import subprocess
import tempfile
import time
import urllib.parse

from e2e_lib import Modem, check, wait_for

SLOW = 30


def environment(lang="C"):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY")}
    env["LANG"] = lang
    env.pop("LC_ALL", None)
    env.pop("LC_MESSAGES", None)
    return env


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Answer:
    def __init__(self, status, headers, body):
        self.status = status
        self.headers = headers  # list of (name, value)
        self.body = body

    def header(self, name):
        for k, v in self.headers:
            if k.lower() == name.lower():
                return v
        return None

    def json(self):
        return json.loads(self.body)

    def __repr__(self):
        return f"{self.status} {self.headers} {self.body[:300]!r}"


class Site:
    """A files folder, modemswitchd with the virtual modem, modemswitch-web."""

    def __init__(self, bin_dir, modem_tool, daemon=True, password=None):
        self.bin = bin_dir
        self.dir = tempfile.mkdtemp(prefix="e2e-web-")
        self.folder = self.dir + "/"
        with open(os.path.join(self.dir, "com i dlit.ini"), "wb") as f:
            f.write(b"[params]\r\np1=6\r\np2=0\r\n")
        # The modem's link goes to ports/com6 of the folder.
        self.modem = Modem(modem_tool, os.path.join(self.dir, "."))
        self.port = free_port()
        self.daemon = None
        self.web = None
        self.tls = None  # the certificate file, with TLS
        self.daemon_log = os.path.join(self.dir, "daemon.log")
        self.web_log = os.path.join(self.dir, "web.log")
        if password is not None:
            self.set_password(password)
        if daemon:
            self.start_daemon()

    # ---- the programs -------------------------------------------------------

    def tool(self, name, *args, stdin=None, lang="C"):
        r = subprocess.run([os.path.join(self.bin, name), "--folder", self.dir, *args], capture_output=True, text=True,
                           input=stdin, timeout=SLOW * 2, cwd="/", env=environment(lang))
        return r.returncode, r.stdout, r.stderr

    def set_password(self, password):
        code, _, err = self.tool("modemswitch-web", "--set-password", stdin=password + "\n")
        check(code == 0, f"--set-password stores it: {code} {err!r}")

    def new_token(self):
        code, out, err = self.tool("modemswitch-web", "--new-token")
        check(code == 0 and re.fullmatch(r"[0-9a-f]{64}\n", out), f"--new-token prints a token: {code} {out!r} {err!r}")
        return out.strip()

    def start_daemon(self):
        log = open(self.daemon_log, "ab")
        self.daemon = subprocess.Popen([os.path.join(self.bin, "modemswitchd"), "--folder", self.dir], stdout=log,
                                       stderr=log, cwd="/", env=environment())
        log.close()
        wait_for(lambda: self.running() or self.daemon.poll() is not None, SLOW, "modemswitchd's state file")
        check(self.daemon.poll() is None, f"modemswitchd runs: {self.read(self.daemon_log)!r}")

    def stop_daemon(self):
        if self.daemon and self.daemon.poll() is None:
            self.daemon.terminate()
            self.daemon.wait(SLOW)
        self.daemon = None

    def running(self):
        code, _, _ = self.tool("modemswitch-request", "status")
        return code in (0, 7)

    def start_web(self, *args, lang="C"):
        starts = self.read(self.web_log).count("serving")
        log = open(self.web_log, "ab")
        listen = ["--listen", f"127.0.0.1:{self.port}"] if not any(a == "--listen" for a in args) else []
        self.web = subprocess.Popen([os.path.join(self.bin, "modemswitch-web"), "--folder", self.dir, *listen, *args],
                                    stdout=log, stderr=log, cwd="/", env=environment(lang))
        log.close()
        wait_for(lambda: self.read(self.web_log).count("serving") > starts or self.web.poll() is not None, SLOW,
                 "modemswitch-web's start line")
        check(self.web.poll() is None, f"modemswitch-web runs: {self.read(self.web_log)!r}")

    def stop_web(self):
        if self.web and self.web.poll() is None:
            self.web.terminate()
            self.web.wait(SLOW)
        self.web = None

    def read(self, path):
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def commands(self):
        return [c[1] for c in self.modem.heard()]

    def url(self, path="/"):
        return f"{'https' if self.tls else 'http'}://127.0.0.1:{self.port}{path}"

    # ---- HTTP -----------------------------------------------------------------

    def connection(self):
        if self.tls:
            context = ssl.create_default_context(cafile=self.tls)
            return http.client.HTTPSConnection("127.0.0.1", self.port, timeout=SLOW, context=context)
        return http.client.HTTPConnection("127.0.0.1", self.port, timeout=SLOW)

    def request(self, method, path, headers=None, body=None):
        c = self.connection()
        try:
            c.request(method, path, body=body, headers=headers or {})
            r = c.getresponse()
            return Answer(r.status, r.getheaders(), r.read().decode("utf-8", "replace"))
        finally:
            c.close()

    def origin(self):
        return f"{'https' if self.tls else 'http'}://127.0.0.1:{self.port}"

    def login(self, password):
        """The session's cookie and token, from a login through the form."""
        body = urllib.parse.urlencode({"password": password})
        r = self.request("POST", "/login", {"Content-Type": "application/x-www-form-urlencoded",
                                             "Origin": self.origin()}, body)
        check(r.status == 303, f"the right password lets one in: {r!r}")
        cookie = r.header("Set-Cookie").split(";")[0]
        page = self.request("GET", "/", {"Cookie": cookie})
        m = re.search(r'name="csrf-token" content="([0-9a-f]+)"', page.body)
        check(m, f"the page holds the session's token: {page!r}")
        return cookie, m.group(1)

    def raw(self, data, timeout=SLOW):
        """Bytes sent as they are; what came back (b"" when the server closed)."""
        with socket.create_connection(("127.0.0.1", self.port), timeout=timeout) as s:
            try:
                s.sendall(data)
            except (BrokenPipeError, ConnectionResetError):
                pass
            out = b""
            try:
                while True:
                    chunk = s.recv(65536)
                    if not chunk:
                        break
                    out += chunk
                    if b"\r\n\r\n" in out and b"Connection: close" not in out and len(out) > 12:
                        # One answer is enough: keep-alive would wait.
                        head, _, rest = out.partition(b"\r\n\r\n")
                        m = re.search(rb"Content-Length: (\d+)", head)
                        if m and len(rest) >= int(m.group(1)):
                            break
            except (ConnectionResetError, socket.timeout):
                pass
            return out

    def end(self):
        for p in (self.web, self.daemon):
            if p and p.poll() is None:
                p.kill()
                p.wait(10)
        self.modem.close()
        shutil.rmtree(self.dir, ignore_errors=True)


class Events:
    """An open event stream: the states it brings, in order."""

    def __init__(self, site, headers):
        self.conn = site.connection()
        self.conn.request("GET", "/api/events", headers=headers)
        self.response = self.conn.getresponse()
        check(self.response.status == 200, f"the stream opens: {self.response.status}")

    def next_state(self, timeout=SLOW):
        self.conn.sock.settimeout(timeout)
        data = []
        while True:
            line = self.response.fp.readline().decode()
            if line in ("\n", "\r\n", ""):
                if data:
                    return json.loads("".join(data))
                if line == "":
                    raise EOFError("the stream ended")
                continue
            if line.startswith("data:"):
                data.append(line[5:].strip())

    def close(self):
        self.conn.close()


def state_of(site, headers):
    r = site.request("GET", "/api/state", headers)
    check(r.status == 200, f"the state: {r!r}")
    return r.json()


def elapsed(since):
    return time.monotonic() - since
