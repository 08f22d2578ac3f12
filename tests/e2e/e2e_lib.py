"""Helpers for the end-to-end runs: a private Xvfb display, a program folder
of its own for each run, the virtual modem on a pseudo-terminal, xdotool as
the user's hands and screenshots as the witness of what a person sees."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


def wait_for(predicate, timeout, what, step=0.05):
    """The first true value of predicate(), asked every step seconds; a
    Failure after timeout seconds. what names the awaited event; it may be a
    function, called at the time-out, to say what was seen by then."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    raise Failure("timed out waiting for " + (what() if callable(what) else what))


def environment(lang="C"):
    """The test's environment without a display, in the given locale: the
    programs without a window must not need one."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY")}
    env["LANG"] = lang
    env.pop("LC_ALL", None)
    env.pop("LC_MESSAGES", None)
    return env


def stop_process(proc, timeout=10):
    """Asks a helper process to end and kills it if it does not."""
    proc.terminate()
    try:
        proc.wait(timeout)
    except subprocess.TimeoutExpired:
        proc.kill()


def replace_file(folder, name, content):
    """Writes a file beside and renames it over, as a careful writer does."""
    tmp = os.path.join(folder, name + ".tmp")
    with open(tmp, "wb") as f:
        f.write(content)
    os.replace(tmp, os.path.join(folder, name))


def private_bus_log():
    """The log of the mock login manager; ends the run with code 2 unless it
    runs on the private bus of tests/dbus/with-private-bus.sh, so that no
    restart request can reach the machine's own system bus."""
    log = os.environ.get("MODEMSWITCH_LOGIND_LOG", "")
    socket = os.environ.get("MODEMSWITCH_PRIVATE_BUS", "")
    if not socket or not log or os.environ.get("DBUS_SYSTEM_BUS_ADDRESS", "") != "unix:path=" + socket:
        print("refusing to run: not on the private bus of with-private-bus.sh", flush=True)
        sys.exit(2)
    return log


def reboot_calls(log):
    """The Reboot calls the mock login manager has logged so far."""
    with open(log, encoding="utf-8", errors="replace") as f:
        return [line for line in f if "Reboot" in line]


class Display:
    """An Xvfb server of its own; -noreset keeps it alive between programs."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="e2e-x-")
        r, w = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        number = b""
        with os.fdopen(r, "rb") as f:
            number = f.readline().strip()
        check(number, "Xvfb did not start")
        self.name = ":" + number.decode()
        os.environ["DISPLAY"] = self.name

    def close(self):
        self.proc.terminate()
        self.proc.wait(10)
        shutil.rmtree(self.dir, ignore_errors=True)


class WindowManager:
    """openbox on the display, as on a desktop: it frames the windows, stacks
    them and gives them its own close button."""

    def __init__(self):
        # openbox runs its --startup command once it has set itself up, just
        # before it starts handling events: the file it makes says "ready".
        self.dir = tempfile.mkdtemp(prefix="e2e-wm-")
        ready = os.path.join(self.dir, "ready")
        self.proc = subprocess.Popen(["openbox", "--sm-disable", "--startup", f"touch '{ready}'"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: root_property("_NET_SUPPORTING_WM_CHECK"), 10, "the window manager")
        wait_for(lambda: os.path.exists(ready), 10, "the window manager's startup command")

    def close(self):
        stop_process(self.proc)
        shutil.rmtree(self.dir, ignore_errors=True)


def xprop(window, name):
    """The value of a window property as xprop prints it after '=' or ':'
    (None when the window does not have it)."""
    target = ["-root"] if window == "root" else ["-id", window]
    out = subprocess.run(["xprop", *target, name], capture_output=True, text=True, timeout=20).stdout.strip()
    if not out.startswith(name) or "not found" in out or "no such atom" in out:
        return None
    first = out.split("\n", 1)[0]
    rest = out.split(")", 1)[1] if first.startswith(name + "(") else out[len(name):]
    return rest.lstrip(" =:\t\n")


def root_property(name):
    return xprop("root", name)


def window_ids(value):
    """Window ids (decimal strings) in an xprop value like 'window id # 0x1, 0x2'."""
    return [str(int(w, 16)) for w in re.findall(r"0x[0-9a-f]+", value or "")]


def managed_windows(name):
    """The viewable windows the window manager manages (_NET_CLIENT_LIST)
    whose title contains name."""
    found = []
    for window in window_ids(root_property("_NET_CLIENT_LIST")):
        title = xprop(window, "_NET_WM_NAME") or xprop(window, "WM_NAME") or ""
        if name not in title:
            continue
        info = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True, timeout=20).stdout
        if "IsViewable" in info:
            found.append(window)
    return found


def find_managed(name, timeout=10):
    return wait_for(lambda: (managed_windows(name) or [None])[0], timeout, "a framed window named " + name)


def client_geometry(window):
    """(x, y, width, height) of a window's client area on the screen."""
    info = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True, timeout=20).stdout
    value = {}
    for key, label in (("x", "Absolute upper-left X"), ("y", "Absolute upper-left Y"), ("w", "Width"),
                       ("h", "Height")):
        m = re.search(r"^\s*" + label + r":\s*(-?\d+)", info, re.M)
        value[key] = int(m.group(1)) if m else None
    return value["x"], value["y"], value["w"], value["h"]


def frame_extents(window):
    """(left, right, top, bottom) of the frame the window manager put around
    the window (_NET_FRAME_EXTENTS)."""
    value = xprop(window, "_NET_FRAME_EXTENTS")
    if not value:
        return None
    numbers = [int(v) for v in re.findall(r"\d+", value)]
    return tuple(numbers) if len(numbers) == 4 else None


def frame_rect(window):
    """(x, y, width, height) of the window with its frame, on the screen."""
    left, right, top, bottom = wait_for(lambda: frame_extents(window), 5, "the frame extents")
    x, y, w, h = client_geometry(window)
    return x - left, y - top, w + left + right, h + top + bottom


def root_screenshot(path, rect):
    x, y, w, h = rect
    subprocess.run(["import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage", path], check=True, timeout=30)


def xdotool(*args):
    r = subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=20)
    return r.stdout.strip()


def windows_named(name):
    """Ids of the mapped top-level windows whose title contains name. Read
    from xwininfo, which shows UTF-8 titles as they are (xdotool's search
    does not match Cyrillic titles)."""
    tree = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True, timeout=20).stdout
    found = []
    for line in tree.splitlines():
        m = re.match(r'\s+(0x[0-9a-f]+) "(.*)": ', line)
        if not m or name not in m.group(2):
            continue
        info = subprocess.run(["xwininfo", "-id", m.group(1)], capture_output=True, text=True, timeout=20).stdout
        if "IsViewable" in info:
            found.append(str(int(m.group(1), 16)))
    return found


def find_window(name, timeout=10):
    return wait_for(lambda: (windows_named(name) or [None])[0], timeout, "a window named " + name)


def click(window, x, y):
    xdotool("mousemove", "--window", window, str(x), str(y))
    time.sleep(0.05)
    xdotool("click", "1")


def screenshot(window, path):
    subprocess.run(["import", "-window", window, path], check=True, timeout=30)


def window_colours(window):
    """How many colours a screenshot of the whole window holds (0 when it
    cannot be taken, as while the window goes)."""
    r = subprocess.run(["import", "-window", window, "-depth", "8", "ppm:-"], capture_output=True, timeout=30)
    parts = r.stdout.split(b"\n", 3)
    if r.returncode != 0 or len(parts) < 4:
        return 0
    raw = parts[3]
    return len({raw[i:i + 3] for i in range(0, len(raw) - 2, 3)})


def wait_painted(window, timeout=10):
    """Waits until a mapped window shows its drawing. Until the program has
    drawn it, a window shows one flat colour (black on Xvfb, with or without
    openbox; a root stipple would be two); the programs draw into a back
    buffer and copy it whole, so the first screenshot with three colours or
    more shows the whole first paint."""
    wait_for(lambda: window_colours(window) >= 3, timeout, f"window {window} to be painted")


def region_pixels(window, x, y, w, h):
    """The RGB triples of a region of a window, read through a PPM."""
    r = subprocess.run(["import", "-window", window, "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-depth", "8", "ppm:-"],
                       capture_output=True, check=True, timeout=30)
    data = r.stdout
    # P6\n<w> <h>\n255\n<bytes>
    parts = data.split(b"\n", 3)
    width, height = (int(v) for v in parts[1].split())
    raw = parts[3]
    return [tuple(raw[i:i + 3]) for i in range(0, width * height * 3, 3)]


# The start of the commands the test itself sends the modem (no hook
# command: "H" is not in it).
MARK = "AT+MARK"


class Modem:
    """The virtual modem on COM n next to a program."""

    marks = 0

    def __init__(self, tool, program, port=6):
        self.log = tempfile.NamedTemporaryFile(prefix="modem-", suffix=".log", delete=False).name
        self.proc = subprocess.Popen([tool, "--port", str(port), "--program", program, "--log", self.log],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        folder = os.path.dirname(program)
        self.link = os.path.join(folder, "ports", f"com{port}")
        wait_for(lambda: os.path.islink(self.link), 10, "the modem's port link")
        self.started = time.monotonic()

    def lines(self):
        with open(self.log, encoding="utf-8", errors="replace") as f:
            return [line.rstrip("\n") for line in f if line.strip()]

    def commands(self):
        """(seconds since the modem started, command) for every command."""
        out = []
        for line in self.lines():
            # HH:MM:SS.mmm +N ms  "ATH1"  off-hook: lamp ON
            fields = line.split()
            try:
                ms = int(fields[1].lstrip("+"))
            except (IndexError, ValueError):
                continue
            if '"' not in line:
                continue  # the modem's own notes: its port, its end
            command = line.split('"')[1]
            if command.startswith(MARK):
                continue  # the test's own, see heard()
            out.append((ms / 1000.0, command, line))
        return out

    def heard(self, timeout=10):
        """The commands, once the modem has read everything written to the
        port so far: a mark goes in behind it (a pseudo-terminal keeps the
        order) and its line in the log is waited for. For a port that no
        program holds: a program that has it exclusively refuses others."""
        Modem.marks += 1
        mark = f"{MARK}{Modem.marks}"
        fd = os.open(self.link, os.O_WRONLY | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            os.write(fd, (mark + "\r").encode())
        finally:
            os.close(fd)
        wait_for(lambda: any(f'"{mark}"' in line for line in self.lines()), timeout, "the modem to read " + mark)
        return self.commands()

    def close(self):
        stop_process(self.proc)
        os.unlink(self.log)


class Program:
    """A copy of a program in a fresh folder of its own (the INI files and
    ports/ live next to the executable)."""

    def __init__(self, binary, files=None):
        self.dir = tempfile.mkdtemp(prefix="e2e-prog-")
        self.path = os.path.join(self.dir, os.path.basename(binary))
        shutil.copy2(binary, self.path)
        for name, content in (files or {}).items():
            with open(os.path.join(self.dir, name), "wb") as f:
                f.write(content)
        self.proc = None

    def file(self, name):
        p = os.path.join(self.dir, name)
        if not os.path.exists(p):
            return None
        with open(p, "rb") as f:
            return f.read()

    def write(self, name, content):
        replace_file(self.dir, name, content)

    def start(self, *args, env=None):
        self.proc = subprocess.Popen([self.path, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     env=env)
        self.started = time.monotonic()
        return self.proc

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait(10)

    def cleanup(self):
        self.stop()
        shutil.rmtree(self.dir, ignore_errors=True)


def fixture_test(make, end="end", after=None):
    """A decorator for a test on a fixture: make() builds the fixture, the body
    runs on it, and the fixture's `end` method always runs afterwards; `after`,
    when given, is one more check on the fixture once the body has passed."""
    def wrap(body):
        def test():
            fixture = make()
            try:
                body(fixture)
                if after:
                    after(fixture)
            finally:
                getattr(fixture, end)()
        test.__name__ = body.__name__
        return test
    return wrap


def run_tests(tests):
    """Runs the named test functions, prints each result and the summary line."""
    passed = failed = 0
    for test in tests:
        name = test.__name__
        try:
            test()
            print(f"ok: {name}", flush=True)
            passed += 1
        except Exception as e:  # noqa: BLE001 - report every failure and go on
            print(f"FAIL: {name}: {e}", flush=True)
            failed += 1
    print(f"{passed} passed, {failed} failed", flush=True)
    return 1 if failed else 0
