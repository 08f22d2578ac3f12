#!/usr/bin/env python3
"""modemswitch.exe and reboottimer.exe end to end under Wine, driven from
outside as a person would: xdotool clicks and types on the Xvfb display,
the modem is a pseudo-terminal behind the prefix's com6, the settings and
request files are read and written from Linux, screenshots are taken with
ImageMagick's import, and window_probe.exe reads window positions and texts
from inside the Wine session.

    programs_check.py <wine> <program folder> <results folder> <section>

Sections: switching, files, about, info, close, restart, request, folder, console
(modemswitchd.exe in a console), service (modemswitchd.exe as a Windows service), and startup,
which only reports how long each program takes to show its window. The environment
(WINEPREFIX, DISPLAY) is the caller's. Times are checked with wide bounds
only, as a sanity check of the order and spacing of events.
"""
import os
import pty
import re
import select
import signal
import subprocess
import sys
import tempfile
import threading
import time
import tty

WINE, PROG, RESULTS, SECTION = sys.argv[1:5]
PREFIX = os.environ["WINEPREFIX"]
MAIN_TITLE = "tarvik-компьютер включает и выключает устройство через модем"
ABOUT_TITLE = "О программе"
TIMER_TITLE = "перезагрузка"
SLACK = 0.3
failures = 0


def check(ok, what):
    global failures
    print(("ok " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures += 1
    return ok


def info(what):
    print("info " + what, flush=True)


def wait_for(condition, timeout, step=0.05):
    end = time.monotonic() + timeout
    while True:
        result = condition()
        if result or time.monotonic() > end:
            return result
        time.sleep(step)


class Probe:
    """window_probe.exe, kept running for the whole section."""

    def __init__(self):
        self.proc = subprocess.Popen([WINE, os.path.join(PROG, "window_probe.exe")], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                     encoding="utf-8", errors="replace")

    def ask(self, command):
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()
        lines = []
        while True:
            line = self.proc.stdout.readline()
            if not line or line.rstrip("\r\n") == "end":
                return lines
            lines.append(line.rstrip("\r\n"))

    def windows(self):
        """Visible top-level windows: dicts with hwnd, owner, rect, client
        (screen x, y of the client area and its width, height), title and
        children (class, rect in the client area, text)."""
        result = []
        for line in self.ask("list"):
            m = re.match(r"window (\w+) owner (\w+) class (\S+) rect (-?\d+) (-?\d+) (\d+) (\d+) "
                         r"client (-?\d+) (-?\d+) (\d+) (\d+) style (\w+) title (.*)$", line)
            if m:
                g = m.groups()
                result.append({"hwnd": g[0], "owner": g[1], "class": g[2], "rect": tuple(map(int, g[3:7])),
                               "client": tuple(map(int, g[7:11])), "title": g[12], "children": []})
                continue
            m = re.match(r"child (\w+) parent (\w+) class (\S+) visible (\d) rect (-?\d+) (-?\d+) (\d+) (\d+) "
                         r"text (.*)$", line)
            if m and result:
                g = m.groups()
                result[-1]["children"].append({"hwnd": g[0], "class": g[2], "visible": g[3] == "1",
                                               "rect": tuple(map(int, g[4:8])), "text": g[8]})
        return result

    def foreground(self):
        """The handle of the foreground window, as windows() spells it."""
        return next((line.split()[1] for line in self.ask("list") if line.startswith("foreground ")), None)

    def window(self, title):
        """The visible window with this title that has a size (the
        application window shares the main window's title but has none)."""
        return next((w for w in self.windows() if w["title"] == title and w["rect"][2] > 0), None)

    def application_of(self, window):
        """The window's owner when it is a program's application window."""
        return next((w for w in self.windows() if w["hwnd"] == window["owner"]
                     and w["class"] == "ElementsApplication"), None)

    def wait_window(self, title, timeout=30):
        return wait_for(lambda: self.window(title), timeout, 0.1)

    def child_text(self, title, left, top):
        w = self.window(title)
        if not w:
            return None
        return next((c["text"] for c in w["children"] if c["rect"][:2] == (left, top)), None)

    def close(self):
        try:
            self.ask("quit")
        except (BrokenPipeError, ValueError):
            pass
        self.proc.wait(timeout=10)


def x_window_visible(title):
    """True once an X window with this exact name is mapped."""
    r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % re.escape(title)],
                       capture_output=True, text=True)
    return r.returncode == 0 and r.stdout.strip() != ""


def x_windows_mapped(title):
    """How many X windows with this exact name are mapped with a size above
    1 x 1 (X has no empty windows: Wine maps a window without size as one
    pixel)."""
    r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % re.escape(title)],
                       capture_output=True, text=True)
    count = 0
    for window in r.stdout.split():
        info = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True).stdout
        w = re.search(r"Width:\s*(\d+)", info)
        h = re.search(r"Height:\s*(\d+)", info)
        if w and h and (int(w.group(1)) > 1 or int(h.group(1)) > 1):
            count += 1
    return count


def check_application_window(probe, window, title):
    """The program's main window is owned by its application window: no size,
    so not seen (Wine maps no X window for it), but shown to the shell with
    the main window's title, as the taskbar button."""
    app = probe.application_of(window) if window else None
    check(app is not None and app["rect"][2:] == (0, 0) and app["title"] == title and app["owner"] == "0",
          "%s: owned by an application window without size and owner, with its title (%r)" % (title, app))
    check(x_windows_mapped(title) == 1, "%s: one X window with a size mapped, the main window's (%d)"
          % (title, x_windows_mapped(title)))


def click(window, x, y):
    """Clicks at (x, y) of the window's client area; returns the time the
    click was asked for."""
    cx, cy = window["client"][:2]
    asked = time.monotonic()
    subprocess.run(["xdotool", "mousemove", str(cx + x), str(cy + y), "click", "1"], check=True)
    return asked


def key(*keys):
    subprocess.run(["xdotool", "key", "--delay", "60"] + list(keys), check=True)


def screenshot(name, rect):
    x, y, w, h = rect
    path = os.path.join(RESULTS, name)
    subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", path],
                   check=True)
    return path


def pixels(path, rect=None):
    """RGB triples of a picture (or of a part of it), through ImageMagick."""
    args = ["convert", path]
    if rect:
        args += ["-crop", "%dx%d+%d+%d" % rect, "+repage"]
    data = subprocess.run(args + ["-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    return [tuple(data[i:i + 3]) for i in range(0, len(data), 3)]


class Modem:
    """A pseudo-terminal behind com6; what arrives is kept with its time."""

    def __init__(self, number=6):
        self.master, self.slave = pty.openpty()
        tty.setraw(self.slave)
        self.link = os.path.join(PREFIX, "dosdevices", "com%d" % number)
        if os.path.lexists(self.link):
            os.remove(self.link)
        os.symlink(os.ttyname(self.slave), self.link)
        self.received = []  # (time, bytes)
        self.lock = threading.Lock()
        self.stopping = False
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        while not self.stopping:
            if select.select([self.master], [], [], 0.02)[0]:
                try:
                    chunk = os.read(self.master, 4096)
                except OSError:
                    chunk = b""
                if chunk:
                    with self.lock:
                        self.received.append((time.monotonic(), chunk))

    def commands(self):
        """Complete commands (up to each CR) with the time their last byte came."""
        with self.lock:
            chunks = list(self.received)
        result, pending = [], b""
        for t, chunk in chunks:
            for byte in chunk:
                pending += bytes([byte])
                if byte == 13:
                    result.append((t, pending))
                    pending = b""
        if pending:
            result.append((chunks[-1][0], pending))
        return result

    def wait_commands(self, count, timeout):
        return wait_for(lambda: len(self.commands()) >= count, timeout)

    def close(self):
        self.stopping = True
        self.thread.join()
        os.remove(self.link)
        os.close(self.master)
        os.close(self.slave)


class Program:
    def __init__(self, exe, args=(), env=None, stderr=subprocess.DEVNULL):
        self.started = time.monotonic()
        self.proc = subprocess.Popen([WINE, os.path.join(PROG, exe)] + list(args), stdout=subprocess.DEVNULL,
                                     stderr=stderr, env=env)

    def wait_exit(self, timeout=15):
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


def write_file(name, text):
    with open(os.path.join(PROG, name), "wb") as f:
        f.write(text.replace("\n", "\r\n").encode("cp1251"))


def ini(name):
    """Sections of an INI file as {section: {key: value}}, as Linux reads it."""
    path = os.path.join(PROG, name)
    sections, current = {}, None
    if not os.path.exists(path):
        return None
    for line in open(path, encoding="cp1251").read().splitlines():
        line = line.strip()
        if line.startswith("[") and line.endswith("]"):
            current = sections.setdefault(line[1:-1], {})
        elif "=" in line and current is not None:
            k, v = line.split("=", 1)
            current[k.strip()] = v.strip()
    return sections


def type_settings(window, port, duration):
    """Types over the last character of each edit box of the main window, as a
    user corrects a number: the port box first, then the duration box. Returns
    the [params] of com i dlit.ini once they are port and duration, which
    the program writes at every change (what they are after 5 s otherwise)."""
    for top, text in ((30, port), (90, duration)):
        click(window, 400 + 45, top + 15)
        key("End", "BackSpace")
        subprocess.run(["xdotool", "type", "--delay", "80", text], check=True)
    params = lambda: (ini("com i dlit.ini") or {}).get("params", {})
    wait_for(lambda: params().get("p1") == port and params().get("p2") == duration, 5)
    return params()


def near(value, expected, what):
    return check(abs(value - expected) <= SLACK, "%s: %.2f s (about %.1f s)" % (what, value, expected))


def start_main(probe, args=()):
    program = Program("modemswitch.exe", args)
    window = probe.wait_window(MAIN_TITLE)
    check(window is not None, "the main window appears")
    return program, window


def close_main(program):
    key("alt+F4")
    code = program.wait_exit()
    check(code == 0, "closing the main window ends modemswitch.exe with exit code 0 (%s)" % code)
    program.kill()


SWITCH = (370, 210, 120, 50)
ABOUT = (10, 210, 160, 50)


def centre(r):
    return r[0] + r[2] // 2, r[1] + r[3] // 2


def section_switching(probe):
    write_file("com i dlit.ini", "[params]\np1=6\np2=2\n")
    modem = Modem(6)
    program, window = start_main(probe)
    if not window:
        return
    check_application_window(probe, window, MAIN_TITLE)
    check(probe.child_text(MAIN_TITLE, 400, 30) == "6" and probe.child_text(MAIN_TITLE, 400, 90) == "2",
          "the edit boxes show the stored settings 6 and 2")
    button = next((c for c in window["children"] if c["rect"] == SWITCH), None)
    check(button is not None and button["text"] == "Включить", "the switch button at 370,210 reads Включить")
    clicked = click(window, *centre(SWITCH))
    modem.wait_commands(1, 3)
    captions = []
    wait_for(lambda: captions.append(probe.child_text(MAIN_TITLE, *SWITCH[:2])) or captions[-1] == "Отключить", 2)
    modem.wait_commands(2, 4)
    wait_for(lambda: captions.append(probe.child_text(MAIN_TITLE, *SWITCH[:2])) or captions[-1] == "Включить", 2)
    time.sleep(1.0)
    got = modem.commands()
    check([c for _, c in got] == [b"ATH1\r", b"ATH\r"], "the modem gets ATH1\\r, then ATH\\r, nothing else: %r"
          % [c for _, c in got])
    if len(got) >= 2:
        near(got[0][0] - clicked, 0.2, "ATH1\\r after the click")
        near(got[1][0] - got[0][0], 1.5, "ATH\\r after ATH1\\r (pulse of 2 s)")
    check("Отключить" in captions and captions[-1] == "Включить",
          "the button reads Отключить while on, Включить again after the pulse")
    close_main(program)
    modem.close()


def section_files(probe):
    write_file("com i dlit.ini", "[params]\np1=6\np2=2\n")
    vr = os.path.join(PROG, "vr.ini")
    if os.path.exists(vr):
        os.remove(vr)
    modem = Modem(6)
    program, window = start_main(probe)
    if not window:
        return
    # A request written from outside switches on within a poll period and
    # is acknowledged by deleting the key once the switching is done.
    time.sleep(0.5)
    write_file("vr.ini", "[znah]\np1=1\n")
    written = time.monotonic()
    modem.wait_commands(1, 3)
    got = modem.commands()
    check(got and got[0][1] == b"ATH1\r" and got[0][0] - written <= 1.0 + 0.2 + 1.0,
          "a request p1=1 in vr.ini switches on within a poll period (%s)"
          % ("%.2f s" % (got[0][0] - written) if got else "nothing came"))
    wait_for(lambda: "p1" not in (ini("vr.ini") or {}).get("znah", {}), 2)
    check("p1" not in (ini("vr.ini") or {}).get("znah", {}), "the key p1 of [znah] is deleted after the switching: %r"
          % open(vr, "rb").read())
    modem.wait_commands(2, 4)
    time.sleep(1.2)
    check([c for _, c in modem.commands()] == [b"ATH1\r", b"ATH\r"],
          "one request, one pulse: %r" % [c for _, c in modem.commands()])
    # Typing in the edit boxes rewrites the settings file at every change.
    params = type_settings(window, "12", "7")
    check(params.get("p1") == "12" and params.get("p2") == "7",
          "typing 12 and 7 rewrites com i dlit.ini: %r" % open(os.path.join(PROG, "com i dlit.ini"), "rb").read())
    close_main(program)
    modem.close()
    write_file("com i dlit.ini", "[params]\np1=6\np2=2\n")


def icon_area(path, window):
    """The caption's icon: a square at the left of the title bar."""
    x, y, w, h = window["rect"]
    cx, cy = window["client"][:2]
    frame = cx - x
    size = cy - y - 2 * frame
    return pixels(path, (size, size, frame + 1, frame + 1)), size


def icon_drawn(path, window):
    """How many pixels of the caption's icon area stand out from the caption."""
    icon, size = icon_area(path, window)
    caption_background = pixels(path, (1, 1, window["rect"][2] // 2, 4))[0]
    return sum(1 for p in icon if max(abs(x - y) for x, y in zip(p, caption_background)) > 40), size


def picture_shades(path, window):
    """The About window's diagram (client 45,75: panel 10,65 + picture 35,10,
    710 x 410): the share of white and of dark pixels."""
    ox, oy = window["client"][0] - window["rect"][0], window["client"][1] - window["rect"][1]
    picture = pixels(path, (710, 410, ox + 45, oy + 75))
    return (sum(1 for p in picture if min(p) >= 225) / len(picture),
            sum(1 for p in picture if max(p) <= 100) / len(picture))


def settled_screenshot(probe, name, window, drawn, timeout=10):
    """A screenshot of the window once it is the foreground window, drawn(path)
    finds what it must show, and two shots in a row are the same, so that
    nothing is still being painted; the last one taken when the time is up."""
    last = []

    def shot():
        path = screenshot(name, window["rect"])
        now = pixels(path)
        same = last == [now]
        last[:] = [now]
        return same and probe.foreground() == window["hwnd"] and drawn(path)

    started = time.monotonic()
    if wait_for(shot, timeout, 0.1):
        info("%s: settled in %.1f s" % (name, time.monotonic() - started))
    else:
        info("%s: still not settled after %d s" % (name, timeout))
    return os.path.join(RESULTS, name)


def section_about(probe):
    program, window = start_main(probe)
    if not window:
        return
    def icon_shown(path):
        drawn, size = icon_drawn(path, window)
        return drawn >= size

    main_shot = settled_screenshot(probe, "windows-main.png", window, icon_shown)
    check(probe.window(ABOUT_TITLE) is None, "the About window is hidden at start")
    click(window, *centre(ABOUT))
    about = probe.wait_window(ABOUT_TITLE, 5)
    if not check(about is not None, "O программе opens the window О программе"):
        program.kill()
        return
    check(about["owner"] == window["hwnd"] and about["rect"] == (35, 105, 808, 625),
          "it is owned by the main window, at 35,105, 808 x 625: %r" % (about["rect"],))
    def picture_shown(path):
        white, dark = picture_shades(path, about)
        return white >= 0.8 and dark >= 0.003

    about_shot = settled_screenshot(probe, "windows-about.png", about, picture_shown)
    white, dark = picture_shades(about_shot, about)
    check(white >= 0.8 and dark >= 0.003,
          "the picture area is mostly white with dark lines (white %.3f, dark %.3f)" % (white, dark))
    ox, oy = about["client"][0] - about["rect"][0], about["client"][1] - about["rect"][1]
    frame = pixels(about_shot, (4, 4, ox + 12, oy + 67))  # just inside the panel, above the picture
    check(all(p == frame[0] for p in frame), "the panel around the picture is plain (%r)" % (frame[0],))
    # The title bars of both windows, each taken while active, show one icon:
    # equal where the icon is opaque, the caption shading differs a little.
    main_icon, size = icon_area(main_shot, window)
    about_icon, _ = icon_area(about_shot, about)
    differing = sum(1 for a, b in zip(main_icon, about_icon) if max(abs(x - y) for x, y in zip(a, b)) > 24)
    drawn, _ = icon_drawn(main_shot, window)
    check(drawn >= size and differing <= size // 2,
          "the About window shows the main window's icon (%d of %d pixels differ, %d icon pixels)"
          % (differing, size * size, drawn))
    key("alt+F4")
    check(wait_for(lambda: probe.window(ABOUT_TITLE) is None, 3),
          "closing the About window hides it")
    check(probe.window(MAIN_TITLE) is not None and program.proc.poll() is None, "the main window stays")
    click(window, *centre(ABOUT))
    check(probe.wait_window(ABOUT_TITLE, 5) is not None, "O программе shows the same window again")
    # Closing the main window closes the About window with it.
    click(window, 600, 20)
    close_main(program)


def section_info(probe):
    cases = [("modemswitch.exe", ["/ih"], True), ("reboottimer.exe", ["/ih"], True),
             ("modemswitch.exe", ["/IH"], False), ("modemswitch.exe", ["/ih "], False),
             ("modemswitch.exe", ["x", "/ih"], False)]
    for exe, args, is_switch in cases:
        name = "%s %s" % (exe, " ".join('"%s"' % a for a in args))
        program = Program(exe, args)
        if is_switch:
            box = probe.wait_window("SchemeKit Info", 30)
            if not check(box is not None, "%s: the message box SchemeKit Info appears" % name):
                program.kill()
                continue
            texts = [c["text"] for c in box["children"]]
            check("Сделано в SchemeKit." in texts and box["owner"] == "0",
                  "%s: it says Сделано в SchemeKit., no owner: %r" % (name, texts))
            titles = [w["title"] for w in probe.windows()]
            check(MAIN_TITLE not in titles and TIMER_TITLE not in titles, "%s: no program window" % name)
            ok = next((c for c in box["children"] if c["class"] == "Button"), None)
            check(program.proc.poll() is None, "%s: the program waits for the box" % name)
            click(box, *centre(ok["rect"]))
            code = program.wait_exit()
            check(code == 0, "%s: dismissing it ends the program with exit code 0 (%s)" % (name, code))
        else:
            window = probe.wait_window(MAIN_TITLE, 30)
            check(window is not None and probe.window("SchemeKit Info") is None,
                  "%s: the program starts normally" % name)
            close_main(program)
        program.kill()


def section_close(probe):
    write_file("com i dlit.ini", "[params]\np1=6\np2=2\n")
    modem = Modem(6)
    program, window = start_main(probe)
    if not window:
        return
    click(window, *centre(SWITCH))
    modem.wait_commands(1, 3)
    # The window shows the lamp on: the pulse is under way.
    wait_for(lambda: probe.child_text(MAIN_TITLE, *SWITCH[:2]) == "Отключить", 2)
    key("alt+F4")  # while the modem is off-hook, before the pulse ends
    closed = time.monotonic()
    code = program.wait_exit()
    check(code == 0, "closing during a pulse ends modemswitch.exe with exit code 0 (%s)" % code)
    program.kill()
    time.sleep(max(0.0, 2.5 - (time.monotonic() - closed)))
    # The line was off-hook: the close puts it on-hook with one "ATH\r"
    # (the pulse cannot end after the program has), and nothing more comes.
    check([c for _, c in modem.commands()] == [b"ATH1\r", b"ATH\r"],
          "one ATH\\r at the close, nothing more: %r" % [c for _, c in modem.commands()])
    modem.close()


RELAY_CALL = re.compile(r"^(\d+\.\d+):(\w+):Call (\S+?)\((.*?)\)")


class RelayRun:
    """reboottimer.exe with the relay log on (only the calls the prefix's
    RelayInclude names), each line timed on arrival and kept in a file."""

    def __init__(self, name):
        env = dict(os.environ, WINEDEBUG="+timestamp,+relay")
        self.log = open(os.path.join(RESULTS, "relay-%s.log" % name), "w", encoding="latin-1")
        self.calls = []  # (arrival, wine time, name, arguments, thread)
        self.lock = threading.Lock()
        self.program = Program("reboottimer.exe", env=env, stderr=subprocess.PIPE)
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        # Processes the request starts (Wine's wineboot) inherit the pipe
        # and may hold it open after the program has ended.
        for raw in self.program.proc.stderr:
            line = raw.decode("latin-1").rstrip("\r\n")
            with self.lock:
                if self.log.closed:
                    return
                self.log.write(line + "\n")
                m = RELAY_CALL.match(line)
                if m:
                    self.calls.append((time.monotonic(), float(m.group(1)), m.group(3), m.group(4), m.group(2)))

    def finish(self):
        code = self.program.wait_exit()
        self.program.kill()
        self.thread.join(3)
        with self.lock:
            self.log.close()
            # The program's own calls: those of the thread that showed its
            # window.
            thread = next((c[4] for c in self.calls if c[2] == "user32.ShowWindow"
                           and not c[3].endswith(",00000000")), None)
            self.calls = [c for c in self.calls if c[4] == thread]
        return code

    def shown(self):
        """Wine's time of the ShowWindow that showed the countdown window."""
        return next((c[1] for c in self.calls if c[2] == "user32.ShowWindow" and not c[3].endswith(",00000000")),
                    None)

    def requests(self):
        with self.lock:
            return [c for c in self.calls if c[2] == "user32.ExitWindowsEx"]

    def bracketed(self):
        """Every request between a privilege adjustment before and after it."""
        names = [c[2] for c in self.calls if c[2] != "user32.ShowWindow"]
        pattern = ["advapi32.AdjustTokenPrivileges", "user32.ExitWindowsEx", "advapi32.AdjustTokenPrivileges"]
        return len(names) % 3 == 0 and all(names[i:i + 3] == pattern for i in range(0, len(names), 3))


def listing(run, ok):
    """The calls of a run, for a failure message."""
    return "" if ok else ": " + "; ".join("%s(%s)" % (c[2], c[3]) for c in run.calls)


def wait_timer_window(run):
    wait_for(lambda: x_window_visible(TIMER_TITLE) or run.program.proc.poll() is not None, 60, 0.02)
    return time.monotonic()


def section_restart(probe):
    # Left alone: the request about 3 s after the window is shown; Wine then
    # ends the session's programs, as Windows would during the restart.
    run = RelayRun("countdown")
    wait_timer_window(run)
    code = run.finish()
    requests = run.requests()
    ok = [r[3] for r in requests] == ["00000002,00000000"] and run.bracketed()
    check(ok, "left alone: one ExitWindowsEx(00000002,00000000) between two AdjustTokenPrivileges%s"
          % listing(run, ok))
    if requests and run.shown():
        near(requests[0][1] - run.shown(), 3.0, "the request after the window was shown")
    info("the program ended with code %s when the session ended" % code)

    # Closed at about 2 s: no request.
    run = RelayRun("closed-early")
    mapped = wait_timer_window(run)
    time.sleep(max(0.0, 2.0 - (time.monotonic() - mapped)))
    key("alt+F4")
    code = run.finish()
    check(code == 0 and not run.requests(),
          "closed at about 2 s: exit code %s, %d restart requests" % (code, len(run.requests())))

    # A program of the session refuses the end of the session, so that
    # reboottimer lives on after its requests: one request per click, and the
    # countdown's own still comes at about 3 s.
    probe.ask("refuse-end-session")
    run = RelayRun("clicks")
    mapped = wait_timer_window(run)
    window = probe.window(TIMER_TITLE)
    check_application_window(probe, window, TIMER_TITLE)
    clicks = []
    for at in (0.6, 1.4):
        time.sleep(max(0.0, at - (time.monotonic() - mapped)))
        clicks.append(click(window, 60, 40))
    wait_for(lambda: len(run.requests()) >= 3, 5)
    time.sleep(0.5)
    alive = run.program.proc.poll() is None
    key("alt+F4")
    code = run.finish()
    requests = run.requests()
    check(alive and code == 0, "the program outlives the refused requests and ends with code 0 when closed (%s)" % code)
    ok = [r[3] for r in requests] == ["00000002,00000000"] * 3 and run.bracketed()
    check(ok, "two clicks and the countdown: three requests, each between two AdjustTokenPrivileges%s"
          % listing(run, ok))
    if len(requests) == 3:
        for n, (request, clicked) in enumerate(zip(requests, clicks), 1):
            check(0 <= request[0] - clicked <= 0.5, "request %d follows click %d (%.2f s)" % (n, n, request[0] - clicked))
        if run.shown():
            near(requests[2][1] - run.shown(), 3.0, "the countdown's request after the window was shown")


def section_startup(probe):
    """Reported only: from the process start to the window being mapped."""
    # An empty spot of each window's client area, to give it the focus.
    for exe, title, spot in (("modemswitch.exe", MAIN_TITLE, (600, 20)), ("reboottimer.exe", TIMER_TITLE, (200, 80))):
        times = []
        for _ in range(3):
            program = Program(exe)
            if wait_for(lambda: x_window_visible(title), 30, 0.02):
                times.append(time.monotonic() - program.started)
            window = probe.wait_window(title, 10)
            if window:
                click(window, *spot)
                key("alt+F4")
            check(program.wait_exit() == 0, "%s ends with exit code 0 when closed" % exe)
            program.kill()
        info("%s start to window mapped: %s" % (exe, ", ".join("%.2f s" % t for t in times)))


class Request:
    """modemswitch-request.exe started; its output goes to files (UTF-8
    there), since the Wine processes it starts would keep a pipe open after
    it has ended."""

    def __init__(self, *args):
        self.out = tempfile.TemporaryFile()
        self.err = tempfile.TemporaryFile()
        self.proc = subprocess.Popen([WINE, os.path.join(PROG, "modemswitch-request.exe")] + list(args),
                                     stdout=self.out, stderr=self.err)

    def finish(self, timeout=60):
        try:
            code = self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            code = self.proc.wait()
        texts = []
        for f in (self.out, self.err):
            f.seek(0)
            texts.append(f.read().decode("utf-8", "replace"))
            f.close()
        return code, texts[0], texts[1]


def run_request(*args, timeout=60):
    return Request(*args).finish(timeout)


def crowd_rounds(tools, rounds):
    """Tools started together, round after round, from a file without a
    request: a missing file, an empty one, and one a timed-out tool left
    (p1=0). Each tool ends 0 with its answer on standard output, exactly one
    of them writes, and no lock file stays. The rounds are counted in the
    output; a loaded machine is where this used to fail."""
    vr = os.path.join(PROG, "vr.ini")
    starts = [None, b"", b"[znah]\r\np1=0\r\n"]
    bad = []
    for n in range(rounds):
        start = starts[n % len(starts)]
        if start is None:
            if os.path.exists(vr):
                os.remove(vr)
        else:
            with open(vr, "wb") as f:
                f.write(start)
        results = [r.finish() for r in [Request() for _ in range(tools)]]
        written = sum(("p1=1" in out and "pending" not in out and "ожидает" not in out) for _, out, _ in results)
        content = open(vr, "rb").read() if os.path.exists(vr) else None
        left = [name for name in os.listdir(PROG) if name.startswith("vr.ini.")]
        if not ([code for code, _, _ in results] == [0] * tools and all(out for _, out, _ in results)
                and written == 1 and content is not None and content.count(b"p1=") == 1
                and (ini("vr.ini") or {}).get("znah", {}).get("p1") == "1" and not left):
            bad.append((n, start, results, content, left))
    check(not bad, "%d tools at once, %d rounds: each ends 0 with an answer, one writes, one request, no lock file"
          " left; failed rounds: %r" % (tools, rounds, bad))


def section_request(probe):
    """modemswitch-request.exe next to modemswitch.exe: its requests switch,
    modemswitch.exe deletes them, and without modemswitch.exe the tool times
    out and takes its request back."""
    write_file("com i dlit.ini", "[params]\np1=6\np2=0\n")
    vr = os.path.join(PROG, "vr.ini")
    if os.path.exists(vr):
        os.remove(vr)
    code, out, _ = run_request("--where")
    lines = out.splitlines()
    check(code == 0 and len(lines) == 2 and lines[0].endswith("\\%s\\" % os.path.basename(PROG))
          and lines[1] == lines[0] + "vr.ini",
          "--where names the folder of the .exe and vr.ini in it: %r" % out)
    code, _, err = run_request("--value", "0")
    check(code == 2 and "--value" in err, "--value 0 is refused with exit code 2 (%s): %r" % (code, err))
    check(not os.path.exists(vr), "and writes nothing")

    modem = Modem(6)
    program, window = start_main(probe)
    if not window:
        modem.close()
        return
    code, out, err = run_request("--wait", "10")
    check(code == 0, "a request with --wait 10 ends with exit code 0 once switched (%s): %r %r" % (code, out, err))
    check([c for _, c in modem.commands()] == [b"ATH1\r"], "the modem got ATH1\\r: %r" % modem.commands())
    check(os.path.exists(vr) and "p1" not in (ini("vr.ini") or {}).get("znah", {}),
          "the request was written next to modemswitch.exe and its key deleted: %r"
          % (open(vr, "rb").read() if os.path.exists(vr) else None))
    code, out, err = run_request("--wait", "10")
    check(code == 0, "a second one ends with exit code 0 (%s): %r" % (code, err))
    check([c for _, c in modem.commands()] == [b"ATH1\r", b"ATH\r"], "and switches off: %r" % modem.commands())
    close_main(program)
    modem.close()

    started = time.monotonic()
    code, out, err = run_request("--wait", "2")
    took = time.monotonic() - started
    check(code == 6, "without modemswitch.exe --wait 2 ends with exit code 6 (%s): %r" % (code, err))
    check(took >= 2.0, "after the 2 s (%.2f s)" % took)
    p1 = (ini("vr.ini") or {}).get("znah", {}).get("p1")
    check(p1 in (None, "0"), "and leaves no request behind (p1=%r)" % p1)
    # Tools started together (the lock file between them): one request.
    many = [Request() for _ in range(4)]
    results = [r.finish()[:2] for r in many]
    written = sum("p1=1" in r[1] and "pending" not in r[1] and "ожидает" not in r[1] for r in results)
    content = open(vr, "rb").read()
    check([r[0] for r in results] == [0] * 4 and written == 1 and content.count(b"p1=") == 1
          and (ini("vr.ini") or {}).get("znah", {}).get("p1") == "1",
          "four tools at once: all exit 0, one writes, one request in the file: %r %r" % (results, content))
    check(not [n for n in os.listdir(PROG) if n.startswith("vr.ini.")], "no lock file is left behind")
    crowd_rounds(8, int(os.environ.get("WINE_CROWD_ROUNDS", "3")))
    write_file("com i dlit.ini", "[params]\np1=6\np2=2\n")
    os.remove(vr)


def section_folder(probe):
    """The programs in a folder of any name (the caller picks one in
    Cyrillic and runs this under an English and a Russian locale): the
    settings are read at the start and kept, a request in vr.ini switches
    and its key is deleted, and the request tool finds the same files."""
    info("folder %s" % PROG)
    write_file("com i dlit.ini", "[params]\np1=6\np2=2\n")
    vr = os.path.join(PROG, "vr.ini")
    if os.path.exists(vr):
        os.remove(vr)
    modem = Modem(6)
    program, window = start_main(probe)
    if not window:
        modem.close()
        return
    check(probe.child_text(MAIN_TITLE, 400, 30) == "6" and probe.child_text(MAIN_TITLE, 400, 90) == "2",
          "the edit boxes show the stored settings 6 and 2")
    write_file("vr.ini", "[znah]\np1=1\n")
    modem.wait_commands(1, 4)
    check([c for _, c in modem.commands()][:1] == [b"ATH1\r"], "a request in vr.ini switches on: %r"
          % modem.commands())
    # Read once the rewrite is through: the section stays, without the key.
    deleted = lambda: "znah" in (ini("vr.ini") or {}) and "p1" not in ini("vr.ini")["znah"]
    wait_for(deleted, 3)
    check(deleted(), "and its key is deleted: %r" % open(vr, "rb").read())
    modem.wait_commands(2, 4)
    # The pulse's end deletes whatever request stands in vr.ini when the
    # switch-off is reported, so a request written before that would be lost
    # with it: start the tool once the lamp state file says off, which
    # modemswitch.exe writes after that deletion.
    state = os.path.join(PROG, "lamp-state.txt")
    wait_for(lambda: os.path.exists(state) and open(state, "rb").read().startswith(b"lamp=off"), 5)
    code, out, err = run_request("--wait", "10")
    check(code == 0, "modemswitch-request.exe --wait 10 next to it ends with exit code 0 (%s): %r %r"
          % (code, out, err))
    check([c for _, c in modem.commands()][:3] == [b"ATH1\r", b"ATH\r", b"ATH1\r"],
          "and its request switches: %r" % modem.commands())
    modem.wait_commands(4, 4)
    params = type_settings(window, "12", "7")
    check(params.get("p1") == "12" and params.get("p2") == "7",
          "typing 12 and 7 rewrites com i dlit.ini there: %r" % open(os.path.join(PROG, "com i dlit.ini"), "rb").read())
    close_main(program)
    program, window = start_main(probe)
    if window:
        check(probe.child_text(MAIN_TITLE, 400, 30) == "12" and probe.child_text(MAIN_TITLE, 400, 90) == "7",
              "the next start reads back 12 and 7")
        close_main(program)
    modem.close()
    write_file("com i dlit.ini", "[params]\np1=6\np2=2\n")
    os.remove(vr)


class ConsoleService:
    """modemswitchd.exe started as from a console, its log (standard error)
    kept in a file: a pipe would be inherited, and held open, by the Wine
    services the first program starts."""

    def __init__(self, *args):
        self.log = tempfile.TemporaryFile()
        self.proc = subprocess.Popen([WINE, os.path.join(PROG, "modemswitchd.exe"), *args],
                                     stdout=subprocess.DEVNULL, stderr=self.log)

    def text(self):
        self.log.seek(0)
        return self.log.read().decode("utf-8", errors="replace").replace("\r\n", "\n")

    def says(self, *phrases, timeout=30):
        """Waits until the log holds one of the phrases (one per language)."""
        return wait_for(lambda: any(p in self.text() for p in phrases), timeout)

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


def state_text():
    try:
        with open(os.path.join(PROG, "lamp-state.txt"), "rb") as f:
            return f.read().decode("utf-8", errors="replace")
    except FileNotFoundError:
        return None


def section_console(probe):
    """modemswitchd.exe in a console next to the other programs: the log's
    start line, the state file held with its program line, switching on and
    off through modemswitch-request.exe (ATH1 and ATH on the pseudo-terminal
    behind com6), the window program refused on the same folder with the
    service named (exit code 4, nothing written), and Ctrl+C (SIGINT to the
    wine process) as the planned stop: exit code 0, the state file says off
    and that nothing runs."""
    write_file("com i dlit.ini", "[params]\np1=6\np2=0\n")
    for name in ("vr.ini", "lamp-state.txt"):
        if os.path.exists(os.path.join(PROG, name)):
            os.remove(os.path.join(PROG, name))
    exe = os.path.join(PROG, "modemswitchd.exe")
    # What ends it at once, with its exit code and a sentence.
    for args, want, phrases in [
            (["--folder", "Z:\\no such folder"], 3, ("cannot be used", "нельзя использовать")),
            (["--service"], 2, ("--service",)),
            (["--no-such-option"], 2, ("--no-such-option",))]:
        code, out = run_quiet(exe, *args)
        check(code == want and any(p in out for p in phrases),
              "modemswitchd.exe %s: %d and a sentence (%s, %r)" % (" ".join(args), want, code, out))
    modem = Modem(6)
    service = ConsoleService()
    try:
        started = service.says("Started: folder", "Запущен: рабочая папка")
        check(started, "modemswitchd.exe logs its start: %r" % service.text())
        if not started:
            return
        state = state_text() or ""
        check(state.startswith("lamp=off\r\n") and "program=modemswitchd\r\n" in state,
              "the state file: off, written by modemswitchd: %r" % state)
        code, out, _ = run_request("status")
        check((code, out.strip()) == (7, "off"), "modemswitch-request.exe status: 7, off (%s, %r)" % (code, out))

        code, out, err = run_request("on", "--wait", "20")
        check(code == 0 and modem.wait_commands(1, 10) and modem.commands()[0][1] == b"ATH1\r",
              "on --wait: 0, and ATH1 reached the modem (%s, %r, %r)" % (code, err, modem.commands()))
        check(service.says("Switched on by a request (vr.ini).", "Включено по запросу (vr.ini)."),
              "the log says on by a request")
        code, out, _ = run_request("status")
        check((code, out.strip()) == (0, "on"), "status while on: 0, on (%s, %r)" % (code, out))
        code, out, err = run_request("off", "--wait", "20")
        check(code == 0 and modem.wait_commands(2, 10) and modem.commands()[1][1] == b"ATH\r",
              "off --wait: 0, and ATH reached the modem (%s, %r, %r)" % (code, err, modem.commands()))

        # The window program on the same folder gives way to the service.
        before = state_text()
        window_err = tempfile.TemporaryFile()
        window = subprocess.Popen([WINE, os.path.join(PROG, "modemswitch.exe")], stdout=subprocess.DEVNULL,
                                  stderr=window_err)
        box = probe.wait_window("modemswitch", 40)
        texts = [c["text"] for c in box["children"]] if box else []
        check(any("служба modemswitchd" in t for t in texts),
              "modemswitch.exe shows a message box that names the service: %r" % texts)
        check(probe.window(MAIN_TITLE) is None, "and no main window")
        ok = next((c for c in box["children"] if c["class"] == "Button"), None) if box else None
        if ok:
            click(box, *centre(ok["rect"]))
        try:
            code = window.wait(20)
        except subprocess.TimeoutExpired:
            window.kill()
            code = window.wait()
        window_err.seek(0)
        err = window_err.read().decode("utf-8", errors="replace")
        check(code == 4 and "held by modemswitchd" in err,
              "dismissed, it ends with exit code 4 and says why on standard error (%s, %r)" % (code, err))
        check(state_text() == before, "the window program wrote nothing")
        code, out = run_quiet(exe)
        check(code == 4 and "modemswitchd" in out and state_text() == before,
              "a second modemswitchd.exe on the folder: 4, a sentence, nothing written (%s, %r)" % (code, out))

        # Ctrl+C while on.
        code, _, _ = run_request("on", "--wait", "20")
        check(code == 0 and modem.wait_commands(3, 10), "on again: 0 (%s)" % code)
        service.proc.send_signal(signal.SIGINT)
        try:
            code = service.proc.wait(20)
        except subprocess.TimeoutExpired:
            code = None
        check(code == 0, "Ctrl+C ends modemswitchd.exe with exit code 0 (%s)" % code)
        check(service.says("Stopped by Ctrl+C.", "Работа завершена по сигналу Ctrl+C.", timeout=5),
              "the log says it stopped by Ctrl+C: %r" % service.text()[-300:])
        state = state_text() or ""
        check(state.startswith("lamp=off\r\n"), "the state file says off: %r" % state)
        code, out, _ = run_request("status")
        check((code, out.strip()) == (8, "not running"), "status after the stop: 8, not running (%s, %r)" % (code, out))
    finally:
        service.kill()
        modem.close()


def run_quiet(*args, timeout=60):
    """A Wine program with its output in a file: (exit code, output)."""
    with tempfile.TemporaryFile() as out:
        code = subprocess.run([WINE, *args], stdout=out, stderr=subprocess.STDOUT, timeout=timeout).returncode
        out.seek(0)
        return code, out.read().decode("utf-8", errors="replace").replace("\r\n", "\n")


def service_state():
    """The STATE word of "sc query modemswitchd", or None."""
    _, out = run_quiet("sc", "query", "modemswitchd")
    m = re.search(r"STATE\s*:\s*\d+\s+(\w+)", out)
    return m.group(1) if m else None


def section_service(probe):
    """modemswitchd.exe as a Windows service in the prefix (the caller keeps
    the wineserver up, without which Wine's service manager ends with the
    last ordinary process): --install-service registers and starts it on the
    folder of the programs, a second one is refused; modemswitch-request.exe
    switches through it; "net stop" is the planned stop (the state file off
    and not running, the stop in modemswitchd.log) and "net start" runs it
    again; --remove-service stops and removes it, a second one says there is
    nothing to remove."""
    write_file("com i dlit.ini", "[params]\np1=6\np2=0\n")
    for name in ("vr.ini", "lamp-state.txt", "modemswitchd.log", "modemswitchd.log.1"):
        if os.path.exists(os.path.join(PROG, name)):
            os.remove(os.path.join(PROG, name))
    modem = Modem(6)
    exe = os.path.join(PROG, "modemswitchd.exe")
    log_path = os.path.join(PROG, "modemswitchd.log")
    # A log that earlier runs have filled up to its limit but a line: the
    # first line of this run moves it aside.
    old_log = b"2026-12-31T23:59:59+00:00 an earlier run's line\r\n" * 21000
    old_log += b"x" * (1024 * 1024 - len(old_log) - 10)
    with open(log_path, "wb") as f:
        f.write(old_log)

    def service_log():
        try:
            with open(log_path, "rb") as f:
                return f.read().decode("utf-8", errors="replace")
        except FileNotFoundError:
            return ""

    try:
        code, out = run_quiet(exe, "--install-service")
        check(code == 0 and "modemswitchd" in out, "--install-service: 0 and a sentence (%s, %r)" % (code, out))
        check(wait_for(lambda: service_state() == "RUNNING", 30), "sc query: RUNNING (%s)" % service_state())
        check(wait_for(lambda: "Started: folder" in service_log() or "Запущен: рабочая папка" in service_log(), 30),
              "modemswitchd.log next to the programs has the start line: %r" % service_log())
        old = os.path.join(PROG, "modemswitchd.log.1")
        check(os.path.exists(old) and os.path.getsize(old) == len(old_log) and service_log().count("\n") <= 3,
              "the full log was moved to modemswitchd.log.1 and begun anew (%s bytes in the new one)"
              % len(service_log()))
        code, out = run_quiet(exe, "--install-service")
        check(code == 6 and "modemswitchd" in out, "installed twice: 6 and a sentence (%s, %r)" % (code, out))

        code, out, err = run_request("on", "--wait", "20")
        check(code == 0 and modem.wait_commands(1, 10) and modem.commands()[0][1] == b"ATH1\r",
              "on --wait through the service: 0, ATH1 (%s, %r, %r)" % (code, err, modem.commands()))
        code, out, err = run_request("off", "--wait", "20")
        check(code == 0 and modem.wait_commands(2, 10) and modem.commands()[1][1] == b"ATH\r",
              "off --wait through the service: 0, ATH (%s, %r, %r)" % (code, err, modem.commands()))
        code, _, _ = run_request("on", "--wait", "20")
        check(code == 0 and modem.wait_commands(3, 10), "on again: 0 (%s)" % code)

        code, out = run_quiet("net", "stop", "modemswitchd")
        check(code == 0 and service_state() == "STOPPED", "net stop: 0, STOPPED (%s, %r)" % (code, out))
        state = state_text() or ""
        check(state.startswith("lamp=off\r\n"), "the planned stop: the state file says off: %r" % state)
        code, out, _ = run_request("status")
        check((code, out.strip()) == (8, "not running"), "status: 8, not running (%s, %r)" % (code, out))
        check("SERVICE_CONTROL_STOP" in service_log(), "the log says who stopped it: %r" % service_log()[-200:])

        code, out = run_quiet("net", "start", "modemswitchd")
        check(code == 0 and wait_for(lambda: service_state() == "RUNNING", 30),
              "net start: 0, RUNNING (%s, %r)" % (code, out))
        code, out, _ = run_request("status")
        check((code, out.strip()) == (7, "off"), "running again, off: 7 (%s, %r)" % (code, out))

        code, out = run_quiet(exe, "--remove-service")
        check(code == 0 and "modemswitchd" in out, "--remove-service while it runs: 0 (%s, %r)" % (code, out))
        check(service_state() is None, "sc query knows it no more (%s)" % service_state())
        code, out, _ = run_request("status")
        check((code, out.strip()) == (8, "not running"), "status after the removal: 8 (%s, %r)" % (code, out))
        code, out = run_quiet(exe, "--remove-service")
        check(code == 6 and "modemswitchd" in out, "removed twice: 6 and a sentence (%s, %r)" % (code, out))

        # A folder of its own, in Cyrillic with a space, given with its final
        # backslash: the service's command line must bring it back whole.
        other = os.path.join(PROG, "Папка службы")
        os.makedirs(other, exist_ok=True)
        with open(os.path.join(other, "com i dlit.ini"), "wb") as f:
            f.write(b"[params]\r\np1=6\r\np2=0\r\n")
        code, out = run_quiet(exe, "--install-service", "--folder", "Z:" + other.replace("/", "\\") + "\\")
        check(code == 0, "--install-service --folder (Cyrillic, a space, a final backslash): 0 (%s, %r)" % (code, out))
        held = lambda: (lambda t: t if "program=modemswitchd" in t else None)(
            open(os.path.join(other, "lamp-state.txt"), encoding="utf-8").read()
            if os.path.exists(os.path.join(other, "lamp-state.txt")) else "")
        check(wait_for(held, 30) and os.path.exists(os.path.join(other, "modemswitchd.log")),
              "it runs on that folder: its state file and its log are there")
        code, out, _ = run_request("status", "--folder", "Z:" + other.replace("/", "\\"))
        check((code, out.strip()) == (7, "off"), "status --folder there: 7, off (%s, %r)" % (code, out))
        code, out = run_quiet(exe, "--remove-service")
        check(code == 0, "and --remove-service: 0 (%s, %r)" % (code, out))
    finally:
        run_quiet(exe, "--remove-service")
        modem.close()


SECTIONS = {"service": section_service, "console": section_console, "switching": section_switching, "files": section_files, "about": section_about,
            "info": section_info, "close": section_close, "restart": section_restart,
            "startup": section_startup, "request": section_request, "folder": section_folder}

if __name__ == "__main__":
    probe = Probe()
    try:
        SECTIONS[SECTION](probe)
    finally:
        probe.close()
    sys.exit(1 if failures else 0)
