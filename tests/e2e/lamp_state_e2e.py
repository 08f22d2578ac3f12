#!/usr/bin/env python3
"""The lamp state file of the real modemswitch under Xvfb, with the virtual
modem on a pseudo-terminal linked as COM 6: read by the readers' rule (an
open file description lock, asked for with F_OFD_GETLK, tells running from
not running), after the start, a click, a normal close and a SIGKILL; and
twenty starts while two scripts ask "status" in a tight loop.

usage: lamp_state_e2e.py <modemswitch> <virtual-modem> <fltk_close_request> <modemswitch-request>
"""

import fcntl
import os
import re
import struct
import subprocess
import sys

from e2e_lib import (fixture_test, Display, Failure, Modem, Program, check, click, find_window, run_tests, wait_for,
                     windows_named, xdotool)

MODEMSWITCH, MODEM, CLOSE_REQUEST, REQUEST_TOOL = sys.argv[1:5]
SWITCH = (370 + 60, 210 + 25)
SINCE = re.compile(r"^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}[+-]\d{2}:\d{2}$")


def held(fd):
    """Whether another open of the file holds the writer's lock: asked with
    F_OFD_GETLK for a read lock over the whole file, which takes nothing."""
    probe = struct.pack("hhqqi4x", fcntl.F_RDLCK, os.SEEK_SET, 0, 0, 0)
    answer = fcntl.fcntl(fd, fcntl.F_OFD_GETLK, probe)
    return struct.unpack("hhqqi4x", answer)[0] != fcntl.F_UNLCK


def read_state(folder):
    """(running, lamp, since) as a reader sees them; (False, None, None)
    without a file."""
    try:
        fd = os.open(os.path.join(folder, "lamp-state.txt"), os.O_RDONLY | os.O_NONBLOCK)
    except FileNotFoundError:
        return (False, None, None)
    try:
        running = held(fd)
        text = os.read(fd, 4096).decode("ascii")
    finally:
        os.close(fd)
    fields = dict(line.split("=", 1) for line in text.split("\n") if "=" in line)
    return (running, fields.get("lamp"), fields.get("since"))


class Setup:
    def __init__(self):
        self.program = Program(MODEMSWITCH, {"com i dlit.ini": b"[params]\r\np1=6\r\np2=0\r\n"})
        self.modem = Modem(MODEM, self.program.path, 6)

    def start(self):
        check(read_state(self.program.dir) == (False, None, None), "no state before the first start")
        self.program.start()
        self.window = find_window("tarvik")

    def state(self):
        return read_state(self.program.dir)

    def wait_state(self, running, lamp, what):
        return wait_for(lambda: (lambda st: st if st[:2] == (running, lamp) else None)(self.state()), 10, what)

    def commands(self):
        return [c[1] for c in self.modem.commands()]

    def end(self):
        self.program.cleanup()
        self.modem.close()


@fixture_test(Setup)
def running_off_then_on_after_a_click_then_not_running_after_sigkill(s):
    s.start()
    _, _, since = s.wait_state(True, "off", "running, off after the start")
    check(SINCE.match(since or ""), f"since is a local time with its offset: {since!r}")
    click(s.window, *SWITCH)
    _, _, since_on = s.wait_state(True, "on", "running, on after a click")
    # The modem logs in a process of its own, maybe after the state file.
    wait_for(lambda: s.commands() == ["ATH1"], 10, lambda: f"the modem to see ATH1: {s.commands()}")
    check(s.commands() == ["ATH1"], f"the modem saw ATH1: {s.commands()}")
    check(SINCE.match(since_on or ""), f"since after the click: {since_on!r}")
    s.program.proc.kill()
    s.program.proc.wait(10)
    check(s.state() == (False, "on", since_on), f"not running, the last state kept: {s.state()}")


@fixture_test(Setup)
def a_normal_close_says_off_and_lets_go(s):
    s.start()
    click(s.window, *SWITCH)
    s.wait_state(True, "on", "on after a click")
    os.system(f"{CLOSE_REQUEST} {s.window}")
    code = s.program.proc.wait(10)
    check(code == 0, f"modemswitch ended normally (exit code {code})")
    running, lamp, _ = s.state()
    check((running, lamp) == (False, "off"), f"off and not running after the close: {s.state()}")
    err = s.program.proc.stderr.read().decode(errors="replace")
    check(err == "", f"nothing reported: {err!r}")


@fixture_test(Setup)
def an_adapter_pulled_out_while_on_is_published_and_said_on_standard_error(s):
    s.start()
    click(s.window, *SWITCH)
    s.wait_state(True, "on", "on after a click")
    wait_for(lambda: s.commands() == ["ATH1"], 10, lambda: f"the modem to see ATH1: {s.commands()}")
    # The modem's end of the pseudo-terminal closed: the USB adapter pulled out.
    s.modem.proc.terminate()
    s.modem.proc.wait(10)
    check(s.program.proc.poll() is None, f"modemswitch runs on: {s.program.proc.poll()}")
    # A click in the step right after the lamp lit, before the sequencer
    # halts, does nothing (the halt shows nothing outside): after twenty
    # steps without "off" the sequencer has halted, and a second click is
    # the first after the halt.
    click(s.window, *SWITCH)
    off = lambda: (s.program.file("lamp-state.txt") or b"").startswith(b"lamp=off\n")
    try:
        wait_for(off, 2, "off")
    except Failure:
        click(s.window, *SWITCH)
    error = "error=Команда не записана в COM-порт: write ".encode()
    # Off, as the off half checks no write, and the failure with its cause.
    text = wait_for(lambda: (lambda t: t if off() and error in t else None)(s.program.file("lamp-state.txt")), 10,
                    lambda: f"off with the failed ATH in the state file: {s.program.file('lamp-state.txt')!r}")
    check("ошибка ввода-вывода".encode() in text, f"the cause in the state file: {text!r}")
    os.system(f"{CLOSE_REQUEST} {s.window}")
    check(s.program.proc.wait(10) == 0, "modemswitch ended normally")
    err = s.program.proc.stderr.read().decode(errors="replace")
    check(err.count("\n") == 1 and "modemswitch: a command was not written to the COM port: write " in err
          and "Input/output error" in err, f"said once on standard error with its cause: {err!r}")


@fixture_test(Setup)
def a_second_modemswitch_on_the_same_folder_says_who_holds_it_and_writes_nothing(s):
    s.start()
    s.wait_state(True, "off", "the first one holds the file")
    with open(os.path.join(s.program.dir, "lamp-state.txt"), "rb") as f:
        before = f.read()
    second = Program.__new__(Program)
    second.dir, second.path, second.proc = s.program.dir, s.program.path, None
    second.start()
    try:
        # Its message box (titled with the program's name), no second window.
        box = find_window("modemswitch", timeout=20)
        check(len(windows_named("tarvik")) == 1, "no second main window")
        xdotool("windowactivate", "--sync", box)
        xdotool("key", "--window", box, "Return")
        check(second.proc.wait(20) == 4, f"the second one ends with code 4: {second.proc.returncode}")
    finally:
        second.stop()
    err = second.proc.stderr.read().decode(errors="replace")
    check("held by another modemswitch" in err and err.count("\n") == 1, f"the second one says why, once: {err!r}")
    with open(os.path.join(s.program.dir, "lamp-state.txt"), "rb") as f:
        check(f.read() == before, "the second one wrote nothing into the state file")
    check(s.state()[:2] == (True, "off"), f"the first one's state stands: {s.state()}")


class Readers:
    """Two scripts that ask modemswitch-request status as fast as they can."""

    def __init__(self, folder):
        loop = 'while :; do "$0" status --folder "$1" >/dev/null 2>&1; done'
        self.procs = [subprocess.Popen(["sh", "-c", loop, REQUEST_TOOL, folder]) for _ in range(2)]

    def close(self):
        for proc in self.procs:
            proc.kill()
            proc.wait(10)


@fixture_test(Setup)
def twenty_starts_beside_two_readers_in_a_tight_loop_each_hold_and_publish(s):
    readers = Readers(s.program.dir)
    try:
        for start in range(20):
            s.program.start()
            window = find_window("tarvik")
            running, lamp, since = s.wait_state(True, "off", f"start {start}: held and published")
            check(SINCE.match(since or ""), f"start {start}: published with a since: {since!r}")
            os.system(f"{CLOSE_REQUEST} {window}")
            code = s.program.proc.wait(10)
            err = s.program.proc.stderr.read().decode(errors="replace")
            check(code == 0 and err == "", f"start {start}: a normal run and end (exit {code}, said {err!r})")
            check(s.state()[0] is False, f"start {start}: let go at the end")
            wait_for(lambda: not windows_named("tarvik"), 10, f"start {start}: the window gone")
    finally:
        readers.close()


if __name__ == "__main__":
    display = Display()
    try:
        code = run_tests([running_off_then_on_after_a_click_then_not_running_after_sigkill,
                          a_normal_close_says_off_and_lets_go,
                          a_second_modemswitch_on_the_same_folder_says_who_holds_it_and_writes_nothing,
                          an_adapter_pulled_out_while_on_is_published_and_said_on_standard_error,
                          twenty_starts_beside_two_readers_in_a_tight_loop_each_hold_and_publish])
    finally:
        display.close()
    sys.exit(code)
