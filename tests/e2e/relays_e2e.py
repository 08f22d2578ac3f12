#!/usr/bin/env python3
"""Several relays on one machine, the state after a start and a stop that
leaves the relay known: the built binaries, the virtual modem on a
pseudo-terminal per relay, a mosquitto started by the test on 127.0.0.1.

usage: relays_e2e.py --bin DIR --modem PATH --source DIR [--window PATH --close-request PATH] [TEST...]

  --bin DIR      the folder of modemswitchd, modemswitch-request and
                 modemswitch-mqtt
  --modem PATH   the virtual modem
  --source DIR   the source tree: the unit files (*.service.in) come from there
  --window PATH  also the window program on two folders (needs Xvfb and
                 xdotool), closed with the close request program given
                 by --close-request
  TEST           run only the tests named

The services are started with the command lines of the template units
(%E and %i filled in as a user manager fills them in), on folders in a
configuration folder of the test's own.
"""

import argparse
import datetime
import json
import os
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from e2e_lib import Modem, check, environment, run_tests, stop_process, wait_for

SLOW = 30
LAMP_ON = 0
LAMP_OFF = 7
NOT_RUNNING = 8

parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
parser.add_argument("--bin", required=True)
parser.add_argument("--modem", required=True)
parser.add_argument("--source", required=True)
parser.add_argument("--window", default="")
parser.add_argument("--close-request", default="")
parser.add_argument("tests", nargs="*")
ARGS = parser.parse_args()
BIN = os.path.abspath(ARGS.bin)
DAEMON = os.path.join(BIN, "modemswitchd")
TOOL = os.path.join(BIN, "modemswitch-request")
BRIDGE = os.path.join(BIN, "modemswitch-mqtt")
UNITS = {
    "modemswitchd.service": os.path.join(ARGS.source, "modemswitchd", "modemswitchd.service.in"),
    "modemswitchd@.service": os.path.join(ARGS.source, "modemswitchd", "modemswitchd@.service.in"),
    "modemswitch-mqtt.service": os.path.join(ARGS.source, "modemswitch-mqtt", "modemswitch-mqtt.service.in"),
    "modemswitch-mqtt@.service": os.path.join(ARGS.source, "modemswitch-mqtt", "modemswitch-mqtt@.service.in"),
}
os.environ["PATH"] = os.environ.get("PATH", "") + ":/usr/sbin:/sbin"  # mosquitto lives there


def unit_text(name):
    """A unit as the package installs it, with this build's programs."""
    with open(UNITS[name]) as f:
        return f.read().replace("@CMAKE_INSTALL_FULL_BINDIR@", BIN)


def unit_command(name, key, instance="", config=""):
    """The command line of key (ExecStart, ExecReload) in a unit, with %E and
    %i filled in as a user manager fills them in."""
    for line in unit_text(name).splitlines():
        if line.startswith(key + "="):
            line = line[len(key) + 1:].replace("%E", config).replace("%i", instance)
            return shlex.split(line)
    raise AssertionError(f"no {key} in {name}")


class Relay:
    """One relay: its folder ~/.config/modemswitch/NAME in the test's
    configuration folder, the virtual modem on its COM 6, modemswitchd and
    (on demand) the bridge, both started with the template units' commands."""

    def __init__(self, config, name, start_state=None, mqtt=None):
        self.name = name
        self.config = config
        self.dir = os.path.join(config, "modemswitch", name)
        os.makedirs(self.dir, mode=0o700, exist_ok=True)  # what ConfigurationDirectory= does
        text = "[params]\r\np1=6\r\np2=0\r\n"
        if start_state is not None:
            text += f"[start]\r\nstate={start_state}\r\n"
        with open(os.path.join(self.dir, "com i dlit.ini"), "wb") as f:
            f.write(text.encode())
        if mqtt:
            path = os.path.join(self.dir, "mqtt.ini")
            with open(path, "w") as f:
                f.write(f"[mqtt]\nhost=127.0.0.1\nport={mqtt}\ndevice_name={name.capitalize()} lamp\n")
            os.chmod(path, 0o600)
        self.modem = Modem(ARGS.modem, os.path.join(self.dir, "."), 6)  # the folder itself
        self.log_path = self.dir + ".log"
        self.proc = None
        self.bridge = None

    def start(self):
        starts = self.log().count("Started")
        self.spawned = time.time()
        log = open(self.log_path, "ab")
        self.proc = subprocess.Popen(unit_command("modemswitchd@.service", "ExecStart", self.name, self.config),
                                     stdout=log, stderr=log, cwd="/", env=environment())
        log.close()
        self.wait_log("Started", count=starts + 1)

    def start_bridge(self):
        log = open(self.log_path + "-bridge", "ab")
        self.bridge = subprocess.Popen(unit_command("modemswitch-mqtt@.service", "ExecStart", self.name, self.config),
                                       stdout=log, stderr=log, cwd="/", env=environment())
        log.close()

    def log(self):
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def wait_log(self, text, count=1):
        wait_for(lambda: self.log().count(text) >= count or (self.proc and self.proc.poll() is not None), SLOW,
                 f"{text!r} in the log of {self.name}")
        check(self.log().count(text) >= count, f"{text!r} in the log of {self.name}:\n{self.log()}")

    def tool(self, *args):
        r = subprocess.run([TOOL, "--folder", self.dir, *args], capture_output=True, text=True, timeout=SLOW * 2,
                           cwd="/", env=environment())
        return r.returncode, r.stdout + r.stderr

    def commands(self):
        return [c[1] for c in self.modem.commands()]

    def wait_commands(self, expected):
        wait_for(lambda: self.commands() == expected, SLOW, f"{self.name}'s modem to get {expected}: {self.commands()}")

    def state(self):
        with open(os.path.join(self.dir, "lamp-state.txt")) as f:
            return f.read()

    def end(self):
        for p in (self.bridge, self.proc):
            if p and p.poll() is None:
                p.kill()
                p.wait(10)
        self.modem.close()
        for path in (self.log_path, self.log_path + "-bridge"):
            if os.path.exists(path):
                os.unlink(path)


class Machine:
    """A configuration folder ($XDG_CONFIG_HOME) of the test's own, the
    relays on it, and a broker when asked for."""

    def __init__(self, broker=False):
        self.dir = tempfile.mkdtemp(prefix="e2e-relays-")
        self.config = os.path.join(self.dir, "config")
        self.relays = []
        self.broker = None
        self.watch = None
        if broker:
            from mqtt_lib import Broker, Watcher
            self.broker = Broker()
            self.watch = Watcher(self.broker, "#")

    def relay(self, name, **kw):
        r = Relay(self.config, name, mqtt=self.broker.port if self.broker else None, **kw)
        self.relays.append(r)
        return r

    def records(self):
        """The retained switch discovery records, by topic."""
        out = {}
        for _, topic, payload in list(self.watch.messages):
            if topic.startswith("homeassistant/switch/") and topic.endswith("/config"):
                out[topic] = json.loads(payload) if payload else None
        return {t: r for t, r in out.items() if r}

    def end(self):
        for r in self.relays:
            r.end()
        if self.watch:
            self.watch.end()
        if self.broker:
            self.broker.end()
        shutil.rmtree(self.dir, ignore_errors=True)


def machine_test(**kw):
    def wrap(body):
        def test():
            m = Machine(**kw)
            try:
                body(m)
            finally:
                m.end()
        test.__name__ = body.__name__
        return test
    return wrap


def wall_seconds(line):
    """The modem's wall clock time of a log line, seconds since midnight."""
    h, m, s = line.split()[0].split(":")
    return int(h) * 3600 + int(m) * 60 + float(s)


def seconds_since_midnight(t):
    d = datetime.datetime.fromtimestamp(t)
    return d.hour * 3600 + d.minute * 60 + d.second + d.microsecond / 1e6


@machine_test(broker=True)
def two_relays_on_two_folders_with_two_bridges(m):
    kitchen, hall = m.relay("kitchen"), m.relay("hall")
    for r in (kitchen, hall):
        r.start()
        r.start_bridge()
    wait_for(lambda: len(m.records()) == 2, SLOW, f"two switch records: {m.records()}")
    records = list(m.records().values())
    check(len({r["unique_id"] for r in records}) == 2, f"two unique ids: {records}")
    names = sorted(r["device"]["name"] for r in records)
    check(names == ["Hall lamp", "Kitchen lamp"], f"two device names: {names}")
    topics = [(r["command_topic"], r["state_topic"], r["availability_topic"]) for r in records]
    check(len({t for ts in topics for t in ts}) == 6, f"no topic shared: {topics}")
    check(all(t.startswith("modemswitch-") for ts in topics for t in ts), f"topics of their own: {topics}")
    check(not any(t.startswith("modemswitch/") for _, t, _ in m.watch.messages),
          "nothing on the one-relay topics modemswitch/...")
    by_name = {r["device"]["name"]: r for r in records}
    k = by_name["Kitchen lamp"]
    h = by_name["Hall lamp"]
    for r in (k, h):
        m.watch.wait(r["state_topic"], "OFF", timeout=SLOW)

    since = time.monotonic()
    m.broker.publish(k["command_topic"], "ON")
    kitchen.wait_commands(["ATH1"])
    m.watch.wait(k["state_topic"], "ON", since=since, timeout=SLOW)
    check([c[1] for c in hall.modem.heard()] == [], f"the hall's modem heard nothing: {hall.commands()}")
    check("ON" not in m.watch.payloads(h["state_topic"]), "the hall's switch stays OFF")
    code, out = kitchen.tool("status")
    check(code == LAMP_ON, f"the kitchen's status: on (0): {code} {out!r}")
    code, out = hall.tool("status")
    check(code == LAMP_OFF, f"the hall's status: off (7): {code} {out!r}")


@machine_test(broker=True)
def state_last_after_a_kill_and_after_a_stop(m):
    r = m.relay("pump", start_state="last")
    r.start()
    r.start_bridge()
    wait_for(lambda: len(m.records()) == 1, SLOW, "the switch record")
    record = next(iter(m.records().values()))
    code, out = r.tool("on", "--wait", "20")
    check(code == LAMP_ON, f"switched on: {code} {out!r}")
    m.watch.wait(record["state_topic"], "ON", timeout=SLOW)

    # A crash or a power cut: nothing runs at the end.
    r.proc.send_signal(signal.SIGKILL)
    r.proc.wait(SLOW)
    check(r.state().startswith("lamp=on\n"), f"the state file keeps on: {r.state()!r}")
    check([c[1] for c in r.modem.heard()] == ["ATH1"], "nothing sent at the kill")
    since = time.monotonic()
    r.start()
    r.wait_commands(["ATH1", "ATH1"])
    late = wall_seconds(r.modem.commands()[1][2]) - seconds_since_midnight(r.spawned)
    print(f"  start to ATH1 after the kill: {late * 1000:.0f} ms", flush=True)
    check(late < 1.0, f"ATH1 within a second of the start: {late:.3f} s")
    r.wait_log("Start state last: lamp-state.txt said on at the end of the last run")
    r.wait_log("Switched on at the start ([start] state=last).")
    m.watch.wait(record["state_topic"], "ON", since=since, timeout=SLOW)

    # Switched off, then a planned stop: the next start stays off.
    code, out = r.tool("off", "--wait", "20")
    check(code == LAMP_ON, f"switched off: {code} {out!r}")
    r.proc.send_signal(signal.SIGTERM)
    check(r.proc.wait(SLOW) == 0, "the stop ends with 0")
    r.start()
    r.wait_log("Start state last: lamp-state.txt said off at the end of the last run: it stays off.")
    code, out = r.tool("toggle", "--wait", "20")
    check(code == LAMP_ON, f"a toggle: {code} {out!r}")
    r.wait_commands(["ATH1", "ATH1", "ATH", "ATH1"])  # the toggle's own: the start sent nothing


@machine_test()
def state_on_off_and_a_value_that_is_none_of_them(m):
    cases = [("on", ["ATH1"], ["ATH1", "ATH"], "Start state on"),
             ("off", [], ["ATH1"], None),
             ("sometimes", [], ["ATH1"], '[start] state="sometimes" in "com i dlit.ini" is none of off, on, last: '
                                         'it reads as off.')]
    for value, after_start, after_toggle, line in cases:
        r = m.relay("relay-" + value, start_state=value)
        r.start()
        if after_start:
            r.wait_commands(after_start)
            r.wait_log("Switched on at the start ([start] state=on).")
        if line:
            r.wait_log(line)
        # A toggle of its own: it switches off what the start switched on, and
        # on what it left off.
        code, out = r.tool("toggle", "--wait", "20")
        check(code == LAMP_ON, f"{value}: a toggle: {code} {out!r}")
        r.wait_commands(after_toggle)


@machine_test(broker=True)
def sigterm_while_on_sends_ath_and_then_says_off(m):
    r = m.relay("heater")
    r.start()
    r.start_bridge()
    wait_for(lambda: len(m.records()) == 1, SLOW, "the switch record")
    record = next(iter(m.records().values()))
    availability = record["availability_topic"]
    code, out = r.tool("on", "--wait", "20")
    check(code == LAMP_ON, f"switched on: {code} {out!r}")
    m.watch.wait(record["state_topic"], "ON", timeout=SLOW)
    since = time.monotonic()
    r.proc.send_signal(signal.SIGTERM)
    check(r.proc.wait(SLOW) == 0, "exit code 0")
    # Written while the port was still open: the modem has it once the port
    # is free again.
    check([c[1] for c in r.modem.heard()] == ["ATH1", "ATH"], f"ATH at the stop: {r.commands()}")
    check(r.state().startswith("lamp=off\n"), f"the state file says off: {r.state()!r}")
    code, out = r.tool("status")
    check(code == NOT_RUNNING, f"status: not running (8): {code} {out!r}")
    m.watch.wait(record["state_topic"], "OFF", since=since, timeout=SLOW)
    m.watch.wait(availability, "offline", since=since, timeout=SLOW)


def template_units_pass_systemd_analyze_verify():
    if not shutil.which("systemd-analyze"):
        print("skip: no systemd-analyze", flush=True)
        return
    folder = tempfile.mkdtemp(prefix="e2e-units-")
    try:
        runtime = os.path.join(folder, "runtime")
        os.makedirs(runtime, mode=0o700)
        paths = []
        for name in UNITS:
            path = os.path.join(folder, name)
            with open(path, "w") as f:
                f.write(unit_text(name))
            paths.append(path)
        for user in ([], ["--user"]):
            r = subprocess.run(["systemd-analyze", *user, "verify", "--man=no", *paths], capture_output=True,
                               text=True, timeout=SLOW, env=dict(os.environ, XDG_RUNTIME_DIR=runtime))
            check(r.returncode == 0 and not (r.stdout + r.stderr).strip(),
                  f"systemd-analyze {' '.join(user)} verify: {r.returncode} {r.stdout + r.stderr!r}")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


@machine_test()
def the_reload_works_with_no_kill_program(m):
    r = m.relay("reload")
    r.start()
    empty = os.path.join(m.dir, "empty-path")
    os.makedirs(empty)
    check(shutil.which("kill", path=empty) is None, "no kill program on the PATH")
    for unit in ("modemswitchd.service", "modemswitchd@.service"):
        command = unit_command(unit, "ExecReload")
        before = r.log().count("Settings read again")
        # As the user manager runs it: MAINPID in the environment.
        done = subprocess.run(command, env={"PATH": empty, "MAINPID": str(r.proc.pid)}, capture_output=True,
                              text=True, timeout=SLOW)
        check(done.returncode == 0, f"{unit}: {command} ends with 0: {done.returncode} {done.stderr!r}")
        r.wait_log("Settings read again", count=before + 1)
    check(r.proc.poll() is None, "the service runs on")


def two_windows_on_two_folders_a_close_and_a_sigterm_while_on():
    from e2e_lib import Display, click, wait_painted, windows_named
    display = Display()
    folder = tempfile.mkdtemp(prefix="e2e-windows-")
    procs, windows, modems = [], [], []
    try:
        dirs = [os.path.join(folder, n) for n in ("a", "b")]
        for d in dirs:
            os.makedirs(d)
            with open(os.path.join(d, "com i dlit.ini"), "wb") as f:
                f.write(b"[params]\r\np1=6\r\np2=0\r\n")
            modems.append(Modem(ARGS.modem, os.path.join(d, "."), 6))
            before = set(windows_named("tarvik"))
            procs.append(subprocess.Popen([ARGS.window, "--folder", d], stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL, env=dict(os.environ, LANG="C")))
            window = wait_for(lambda: (sorted(set(windows_named("tarvik")) - before) or [None])[0], SLOW,
                              "the window on " + d)
            wait_painted(window, timeout=SLOW)
            windows.append(window)
        for p in procs:
            check(p.poll() is None, "both windows run, each on its folder")
        states = [os.path.join(d, "lamp-state.txt") for d in dirs]
        check(all("program=modemswitch\n" in open(p).read() for p in states), "each holds its own state file")

        # Both open at the screen's corner: the second one, on top, is clicked.
        on, other = 1, 0
        click(windows[on], 370 + 60, 210 + 25)  # "Включить"
        wait_for(lambda: modems[on].commands(), SLOW, "ATH1 from the window clicked")
        wait_for(lambda: open(states[on]).read().startswith("lamp=on\n"), SLOW, "its lamp on")
        check([c[1] for c in modems[other].heard()] == [], "the other folder's modem heard nothing")
        check(open(states[other]).read().startswith("lamp=off\n"), "the other window's lamp stays off")

        subprocess.run([ARGS.close_request, windows[on]], check=False, timeout=SLOW)
        check(procs[on].wait(SLOW) == 0, "the closed window's program ends with 0")
        check([c[1] for c in modems[on].heard()] == ["ATH1", "ATH"], f"ATH at the close: {modems[on].commands()}")
        check(open(states[on]).read().startswith("lamp=off\n"), "then the state file says off")
        check(procs[other].poll() is None, "the other window runs on")

        # SIGTERM (a session that ends, a kill) is a planned stop too.
        click(windows[other], 370 + 60, 210 + 25)
        wait_for(lambda: open(states[other]).read().startswith("lamp=on\n"), SLOW, "the other window's lamp on")
        procs[other].send_signal(signal.SIGTERM)
        check(procs[other].wait(SLOW) == 0, "SIGTERM ends the window program with 0")
        check([c[1] for c in modems[other].heard()] == ["ATH1", "ATH"],
              f"ATH at SIGTERM: {modems[other].commands()}")
        check(open(states[other]).read().startswith("lamp=off\n"), "then its state file says off")
    finally:
        for p in procs:
            if p.poll() is None:
                stop_process(p)
        for m in modems:
            m.close()
        display.close()
        shutil.rmtree(folder, ignore_errors=True)


TESTS = [template_units_pass_systemd_analyze_verify, the_reload_works_with_no_kill_program,
         state_on_off_and_a_value_that_is_none_of_them]
if os.path.exists(BRIDGE) and shutil.which("mosquitto"):
    TESTS += [two_relays_on_two_folders_with_two_bridges, state_last_after_a_kill_and_after_a_stop,
              sigterm_while_on_sends_ath_and_then_says_off]
else:
    print("skip: the tests with a broker (no modemswitch-mqtt or no mosquitto)", flush=True)
if ARGS.window:
    TESTS.append(two_windows_on_two_folders_a_close_and_a_sigterm_while_on)

if __name__ == "__main__":
    if ARGS.tests:
        TESTS = [t for t in TESTS if t.__name__ in ARGS.tests]
    sys.exit(run_tests(TESTS))
