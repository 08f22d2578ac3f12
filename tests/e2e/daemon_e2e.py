#!/usr/bin/env python3
"""modemswitchd end to end: the built binaries, no display, the virtual modem
on a pseudo-terminal, modemswitch-request and (when mosquitto is installed)
modemswitch-mqtt with a real broker on 127.0.0.1.

usage: daemon_e2e.py [--bin DIR] [--prefix COMMAND] [--modem PATH] [TEST...]

  --bin DIR         the folder of modemswitchd, modemswitch-request and
                    modemswitch-mqtt to test (env MODEMSWITCHD_E2E_BIN)
  --prefix COMMAND  run those binaries through COMMAND, for example
                    "qemu-aarch64-static -L /usr/aarch64-linux-gnu"
                    (env MODEMSWITCHD_E2E_PREFIX); the library check then
                    reads the NEEDED entries with readelf instead of ldd. The
                    bridge starts the request tool found next to itself; under
                    a prefix it is started beside a script that runs the tool
                    through the same prefix, so that no binfmt handler is needed.
  --modem PATH      the virtual modem, a program of this machine
                    (env MODEMSWITCHD_E2E_MODEM; default: DIR/../tools/virtual-modem/virtual-modem)
  --no-mqtt         skip the bridge's test
  --window PATH     also the window program modemswitch against the service
                    on one folder (needs Xvfb and xdotool; this machine's
                    binary)
  TEST              run only the tests named

The tested binaries never see DISPLAY. Exit code 0 when every test passed.
"""

import argparse
import json
import os
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from e2e_lib import Modem, check, environment, fixture_test, run_tests, stop_process, wait_for

HERE = os.path.dirname(os.path.abspath(__file__))

LAMP_ON = 0
LAMP_OFF = 7
NOT_RUNNING = 8
HELD = 4
# Generous for a run under qemu-user on a loaded machine; every wait ends as
# soon as its event comes.
SLOW = 30

parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
parser.add_argument("--bin", default=os.environ.get("MODEMSWITCHD_E2E_BIN", ""))
parser.add_argument("--prefix", default=os.environ.get("MODEMSWITCHD_E2E_PREFIX", ""))
parser.add_argument("--modem", default=os.environ.get("MODEMSWITCHD_E2E_MODEM", ""))
parser.add_argument("--no-mqtt", action="store_true")
parser.add_argument("--window", default="")
parser.add_argument("tests", nargs="*")
ARGS = parser.parse_args()
if not ARGS.bin:
    parser.error("--bin (or MODEMSWITCHD_E2E_BIN) is required")
BIN = os.path.abspath(ARGS.bin)
PREFIX = shlex.split(ARGS.prefix)
MODEM = ARGS.modem or os.path.join(BIN, "..", "tools", "virtual-modem", "virtual-modem")
DAEMON = os.path.join(BIN, "modemswitchd")
TOOL = os.path.join(BIN, "modemswitch-request")
BRIDGE = os.path.join(BIN, "modemswitch-mqtt")


class FolderModem(Modem):
    """The virtual modem on COM n of a files folder given with --folder."""

    def __init__(self, folder, port):
        self.log = tempfile.NamedTemporaryFile(prefix="modem-", suffix=".log", delete=False).name
        self.proc = subprocess.Popen([MODEM, "--port", str(port), "--program", folder, "--log", self.log],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        self.link = os.path.join(folder, "ports", f"com{port}")
        wait_for(lambda: os.path.islink(self.link), 10, "the modem's port link")
        self.started = time.monotonic()


class Service:
    """A files folder with its settings, the virtual modem on COM 6 and
    modemswitchd on the folder (started on demand)."""

    def __init__(self, port=6, pulse="0", modem=True):
        self.dir = tempfile.mkdtemp(prefix="e2e-daemon-")
        self.folder = self.dir + "/"
        self.settings(port, pulse)
        self.modem = FolderModem(self.folder, 6) if modem else None
        self.log_path = os.path.join(self.dir + "-log")
        self.proc = None
        self.extra = []

    def settings(self, port, pulse):
        with open(os.path.join(self.dir, "com i dlit.ini"), "wb") as f:
            f.write(f"[params]\r\np1={port}\r\np2={pulse}\r\n".encode())

    def start(self, lang="C"):
        log = open(self.log_path, "ab")
        self.proc = subprocess.Popen([*PREFIX, DAEMON, "--folder", self.dir], stdout=log, stderr=log, cwd="/",
                                     env=environment(lang))
        log.close()
        wait_for(lambda: "Started" in self.log() or "Запущен" in self.log() or self.proc.poll() is not None, SLOW,
                 "the start line")
        check(self.proc.poll() is None, f"modemswitchd runs: {self.log()!r}")

    def log(self):
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def wait_log(self, text, count=1):
        wait_for(lambda: self.log().count(text) >= count, SLOW, f"{text!r} in the log:\n{self.log()}")

    def tool(self, *args):
        r = subprocess.run([*PREFIX, TOOL, "--folder", self.dir, *args], capture_output=True, text=True,
                           timeout=SLOW * 2, cwd="/", env=environment())
        return r.returncode, r.stdout + r.stderr

    def commands(self):
        return [c[1] for c in self.modem.commands()] if self.modem else []

    def wait_commands(self, expected):
        wait_for(lambda: self.commands() == expected, SLOW, f"the modem to get {expected}: {self.commands()}")

    def state(self):
        with open(os.path.join(self.dir, "lamp-state.txt")) as f:
            return f.read()

    def end(self):
        for p in [self.proc, *self.extra]:
            if p and p.poll() is None:
                p.kill()
                p.wait(10)
        if self.modem:
            self.modem.close()
        shutil.rmtree(self.dir, ignore_errors=True)
        if os.path.exists(self.log_path):
            os.unlink(self.log_path)


def service_test(**kw):
    return fixture_test(lambda: Service(**kw))


def foreign():
    return bool(PREFIX)


def needed_libraries(binary):
    """The shared libraries a binary loads: ldd on this machine's own
    binaries; the NEEDED entries (readelf) for another architecture's, which
    ldd cannot load."""
    if foreign():
        out = subprocess.run(["readelf", "-d", binary], capture_output=True, text=True, check=True).stdout
        return [line.split("[", 1)[1].split("]", 1)[0] for line in out.splitlines() if "(NEEDED)" in line]
    out = subprocess.run(["ldd", binary], capture_output=True, text=True, check=True).stdout
    return [line.split()[0] for line in out.splitlines() if line.strip()]


def bridge_command(folder):
    """The bridge's command. The bridge runs the request tool found next to
    itself; another architecture's bridge under qemu-user cannot start
    another architecture's program unless a binfmt handler is registered
    (often not in a container), so under a prefix a copy of the bridge runs
    from a folder of its own beside a script that runs the tool through the
    same prefix."""
    if not foreign():
        return [BRIDGE]
    os.makedirs(folder)
    bridge = os.path.join(folder, "modemswitch-mqtt")
    shutil.copy2(BRIDGE, bridge)
    script = os.path.join(folder, "modemswitch-request")
    with open(script, "w") as f:
        f.write("#!/bin/sh\nexec " + shlex.join([*PREFIX, TOOL]) + ' "$@"\n')
    os.chmod(script, 0o755)
    return [*PREFIX, bridge]


def no_display_and_no_x_or_fltk_library():
    check("DISPLAY" not in environment(), "the test gives no DISPLAY")
    # The bridge too, where it is built: it is what a Raspberry Pi takes with
    # the service.
    for binary in (DAEMON, TOOL) + ((BRIDGE,) if os.path.exists(BRIDGE) else ()):
        libs = needed_libraries(binary)
        check(libs, f"{binary}: some libraries are listed")
        bad = [lib for lib in libs if any(word in lib.lower() for word in ("libx", "fltk", "xcb", "wayland", "libgl"))]
        check(not bad, f"{os.path.basename(binary)} loads no X or FLTK library: {bad}")
        check(not any("libsystemd" in lib for lib in libs), f"{os.path.basename(binary)} needs no libsystemd: {libs}")


@service_test(pulse="0")
def request_tool_on_off_and_status(s):
    s.start()
    code, out = s.tool("status")
    check(code == LAMP_OFF, f"status: running and off (7): {code} {out!r}")
    check("program=modemswitchd" in s.state(), f"the state file names the service: {s.state()!r}")
    code, out = s.tool("on", "--wait", "20")
    check(code == LAMP_ON, f"on --wait: switched (0): {code} {out!r}")
    s.wait_commands(["ATH1"])
    code, out = s.tool("status")
    check(code == LAMP_ON, f"status: on (0): {code} {out!r}")
    code, out = s.tool("off", "--wait", "20")
    check(code == LAMP_ON, f"off --wait: switched (0): {code} {out!r}")
    s.wait_commands(["ATH1", "ATH"])
    code, out = s.tool("status")
    check(code == LAMP_OFF, f"status: off (7): {code} {out!r}")
    s.wait_log("Switched on by a request (vr.ini).")
    s.wait_log("Switched off by a request (vr.ini).")
    check("Started: folder " + s.folder + ", port COM6" in s.log(), f"the start line: {s.log()!r}")


@service_test(pulse="0")
def a_pulse_taken_from_the_file_after_sighup(s):
    s.start()
    s.settings(6, "2")
    s.proc.send_signal(signal.SIGHUP)
    s.wait_log("Settings read again: port COM6")
    check("pulse 2 s (switched off after about 1.5 s)" in s.log(), f"the new pulse in the log: {s.log()!r}")
    with open(os.path.join(s.dir, "com i dlit.ini"), "rb") as f:
        check(f.read() == b"[params]\r\np1=6\r\np2=2\r\n", "reading again wrote nothing back")
    code, out = s.tool("on", "--wait", "20")
    check(code == LAMP_ON, f"on --wait: {code} {out!r}")
    s.wait_commands(["ATH1", "ATH"])
    cmds = s.modem.commands()
    length = cmds[1][0] - cmds[0][0]
    check(1.0 < length < 6.0, f"the pulse of 2 s kept the line off-hook about 1.5 s: {length:.2f} s")
    s.wait_log("Switched off at the end of the pulse.")


@service_test(port=7, pulse="0")
def a_missing_port_is_logged_and_works_once_it_appears(s):
    # COM 7 has no modem yet: a USB adapter not plugged in at boot.
    s.start()
    check("Port COM7 is " in s.log() and "does not exist (yet)" in s.log(), f"the start warns: {s.log()!r}")
    code, out = s.tool("on")
    check(code == 0, f"the request is written: {code} {out!r}")
    s.wait_log("Port error on COM7")
    time.sleep(3)  # three more polls of the pending request: no new lines for them
    check(s.log().count("Port error") == 1, f"the error is logged once: {s.log()!r}")
    check(s.proc.poll() is None, "the service lives on")
    code, out = s.tool("status")
    check(code == LAMP_OFF, f"the lamp is not shown on without a switching: {code} {out!r}")
    late = FolderModem(s.folder, 7)  # plugged in
    try:
        wait_for(lambda: [c[1] for c in late.commands()] == ["ATH1"], SLOW, "the pending request to switch on COM 7")
        s.wait_log("Port COM7 works again.")
        s.wait_log("Switched on by a request (vr.ini).")
    finally:
        late.close()


@service_test(pulse="0")
def sigterm_ends_it_and_status_says_not_running(s):
    s.start()
    code, _ = s.tool("on", "--wait", "20")
    check(code == LAMP_ON, "switched on")
    s.proc.send_signal(signal.SIGTERM)
    check(s.proc.wait(SLOW) == 0, "exit code 0")
    check(s.log().rstrip().endswith("Stopped by SIGTERM."), f"the last line says why: {s.log()!r}")
    # A mark through the port: the modem has read all that the service sent.
    # The line was off-hook: "ATH" before the port closed, as when the
    # window closes.
    check([c[1] for c in s.modem.heard()] == ["ATH1", "ATH"],
          f"ATH at the end, as when the window closes: {s.commands()}")
    code, out = s.tool("status")
    check(code == NOT_RUNNING, f"status: not running (8): {code} {out!r}")
    check(s.state().startswith("lamp=off\n"), f"the state file says off: {s.state()!r}")


@service_test(pulse="0")
def an_adapter_pulled_out_while_on_is_logged_and_published(s):
    s.start()
    code, out = s.tool("on", "--wait", "20")
    check(code == LAMP_ON, f"on --wait: {code} {out!r}")
    s.wait_commands(["ATH1"])
    # The modem's end of the pseudo-terminal closed: the USB adapter pulled out.
    s.modem.proc.terminate()
    s.modem.proc.wait(10)
    code, out = s.tool("off", "--wait", "20")
    check(code == LAMP_ON, f"off --wait: the lamp shows off, as the off half checks no write: {code} {out!r}")
    s.wait_log("The command to switch off did not reach the modem on COM6: write ")
    check("Input/output error" in s.log(), f"the cause is in the log: {s.log()!r}")
    s.wait_log("Switched off by a request (vr.ini).")
    state = s.state()
    check("lamp=off\n" in state and "\nerror=Команда не записана в COM-порт: write " in state
          and "ошибка ввода-вывода" in state, f"the state file's error tells other programs: {state!r}")
    check(s.proc.poll() is None, "the service lives on")


@service_test(pulse="0")
def a_closed_log_does_not_end_the_service(s):
    # The log is a pipe whose reader goes away, as when journald restarts.
    s.proc = subprocess.Popen([*PREFIX, DAEMON, "--folder", s.dir], stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, cwd="/", env=environment())
    wait_for(lambda: s.tool("status")[0] == LAMP_OFF, SLOW, "the service to run")
    s.proc.stderr.close()
    for command, expected in (("on", ["ATH1"]), ("off", ["ATH1", "ATH"]), ("on", ["ATH1", "ATH", "ATH1"])):
        code, out = s.tool(command, "--wait", "20")
        check(code == LAMP_ON, f"{command} --wait switched although nobody reads the log: {code} {out!r}")
        s.wait_commands(expected)
    check(s.proc.poll() is None, f"the service lives on: {s.proc.poll()}")


@service_test(pulse="0")
def a_second_service_on_the_folder_is_refused_and_writes_nothing(s):
    s.start(lang="ru_RU.UTF-8")
    check("Запущен: рабочая папка " in s.log(), f"the log is Russian under a Russian locale: {s.log()!r}")
    with open(os.path.join(s.dir, "vr.ini"), "wb") as f:
        f.write(b"[znah]\r\np1=0\r\n")  # a key that is no request: the service leaves it
    before = {name: open(os.path.join(s.dir, name), "rb").read() for name in ("com i dlit.ini", "vr.ini", "lamp-state.txt")}
    r = subprocess.run([*PREFIX, DAEMON, "--folder", s.dir], capture_output=True, text=True, timeout=SLOW,
                       env=environment())
    check(r.returncode == HELD, f"exit code 4: {r.returncode} {r.stderr!r}")
    check("is held by another modemswitchd" in r.stderr and "wrote nothing" in r.stderr, f"it says who: {r.stderr!r}")
    after = {name: open(os.path.join(s.dir, name), "rb").read() for name in before}
    check(after == before, "the second one wrote nothing")
    check(s.proc.poll() is None, "the first one runs on")
    code, _ = s.tool("status")
    check(code == LAMP_OFF, "the first one still answers")


@service_test(pulse="0")
def a_state_file_that_cannot_be_held_is_said_once(s):
    # lamp-state.txt that is no file: the service runs without publishing,
    # and the log says so once, in the service's own sentence.
    os.mkdir(os.path.join(s.dir, "lamp-state.txt"))
    s.start()
    check(s.log().count("The state file cannot be held") == 1, f"said once: {s.log()!r}")
    check("not up to date" not in s.log(), f"no second report of the same failure: {s.log()!r}")
    check(s.proc.poll() is None, "it runs on")


@service_test(pulse="0")
def on_over_mqtt_through_the_bridge(s):
    from mqtt_lib import HOST, Broker, Watcher, write_config
    os.environ["PATH"] = os.environ.get("PATH", "") + ":/usr/sbin:/sbin"  # mosquitto lives there
    broker = Broker()
    watch = Watcher(broker, "#")
    try:
        s.start()
        # The bridge runs the request tool found next to itself.
        write_config(s.dir, HOST, broker.port)
        log = open(s.log_path + "-bridge", "ab")
        bridge = subprocess.Popen([*bridge_command(s.dir + "-bridge-bin"), "--folder", s.dir], stdout=log,
                                  stderr=log, cwd="/", env=environment())
        s.extra.append(bridge)
        log.close()
        # A folder named by --folder, not the default one: topics of its own,
        # as its discovery record names them.
        record = wait_for(lambda: next((json.loads(p) for _, t, p in list(watch.messages)
                                        if t.startswith("homeassistant/switch/") and p), None), SLOW,
                          "the switch record")
        check(record["command_topic"].startswith("modemswitch-"), f"topics of the folder's own: {record}")
        watch.wait(record["availability_topic"], "online", timeout=SLOW)
        watch.wait(record["state_topic"], "OFF", timeout=SLOW)
        since = time.monotonic()
        broker.publish(record["command_topic"], "ON")
        s.wait_commands(["ATH1"])
        watch.wait(record["state_topic"], "ON", since=since, timeout=SLOW)
        s.wait_log("Switched on by a request (vr.ini).")
        stop_process(bridge)
    finally:
        watch.end()
        broker.end()
        if os.path.exists(s.log_path + "-bridge"):
            os.unlink(s.log_path + "-bridge")
        shutil.rmtree(s.dir + "-bridge-bin", ignore_errors=True)


@service_test(pulse="0")
def one_program_per_folder_with_the_window(s):
    from e2e_lib import Display, find_window, xdotool
    display = Display()
    window = None
    try:
        # The portable window program keeps its files next to itself: the
        # service's folder.
        program = os.path.join(s.dir, "modemswitch")
        shutil.copy2(ARGS.window, program)
        s.start()
        before = {n: open(os.path.join(s.dir, n), "rb").read() for n in ("com i dlit.ini", "lamp-state.txt")}
        window = subprocess.Popen([program], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                  env=dict(os.environ, LANG="C"))
        box = find_window("modemswitch", timeout=SLOW)  # the message box, titled with the program's name
        xdotool("windowactivate", "--sync", box)
        xdotool("key", "--window", box, "Return")
        _, err = window.communicate(timeout=SLOW)
        check(window.returncode == HELD, f"the window program ends with 4: {window.returncode} {err!r}")
        check("held by modemswitchd" in err, f"it says that the service holds the folder: {err!r}")
        after = {n: open(os.path.join(s.dir, n), "rb").read() for n in before}
        check(after == before, "the window program wrote nothing")
        check(s.proc.poll() is None, "the service runs on")
        s.proc.send_signal(signal.SIGTERM)
        check(s.proc.wait(SLOW) == 0, "the service ends")

        window = subprocess.Popen([program], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                  env=dict(os.environ, LANG="C"))
        find_window("tarvik", timeout=SLOW)
        wait_for(lambda: "program=modemswitch\n" in s.state(), SLOW, "the window program's state file")
        r = subprocess.run([*PREFIX, DAEMON, "--folder", s.dir], capture_output=True, text=True, timeout=SLOW,
                           env=environment())
        check(r.returncode == HELD and "is held by modemswitch (the window program)" in r.stderr,
              f"the service refuses the window's folder: {r.returncode} {r.stderr!r}")
    finally:
        if window and window.poll() is None:
            stop_process(window)
        display.close()


TESTS = [no_display_and_no_x_or_fltk_library, request_tool_on_off_and_status, a_pulse_taken_from_the_file_after_sighup,
         a_missing_port_is_logged_and_works_once_it_appears, sigterm_ends_it_and_status_says_not_running,
         a_second_service_on_the_folder_is_refused_and_writes_nothing,
         an_adapter_pulled_out_while_on_is_logged_and_published, a_closed_log_does_not_end_the_service,
         a_state_file_that_cannot_be_held_is_said_once]
if not ARGS.no_mqtt:
    if os.path.exists(BRIDGE) and shutil.which("mosquitto", path=os.environ.get("PATH", "") + ":/usr/sbin:/sbin"):
        TESTS.append(on_over_mqtt_through_the_bridge)
    else:
        print("skip: on_over_mqtt_through_the_bridge (no modemswitch-mqtt or no mosquitto)", flush=True)

if ARGS.window:
    TESTS.append(one_program_per_folder_with_the_window)

if __name__ == "__main__":
    if ARGS.tests:
        TESTS = [t for t in TESTS if t.__name__ in ARGS.tests]
    sys.exit(run_tests(TESTS))
