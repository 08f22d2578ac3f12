#!/usr/bin/env python3
"""modemswitch-request against the real modemswitch under Xvfb, with the
virtual modem on a pseudo-terminal linked as COM 6. The tool is copied next
to the program, as in a portable installation, and finds vr.ini by the
program's own rule.

usage: request_tool_e2e.py <modemswitch> <virtual-modem> <modemswitch-request>
"""

import os
import shutil
import subprocess
import sys
import time

from e2e_lib import fixture_test, Display, Modem, Program, check, find_window, run_tests, wait_for

MODEMSWITCH, MODEM, TOOL = sys.argv[1:4]
NO_ANSWER = 6
LAMP_OFF = 7
NOT_RUNNING = 8


def settings(port, duration):
    return {"com i dlit.ini": f"[params]\r\np1={port}\r\np2={duration}\r\n".encode()}


class Setup:
    """modemswitch and the tool in a folder of their own, the virtual modem
    on COM 6; modemswitch started only on demand."""

    def __init__(self, files):
        self.program = Program(MODEMSWITCH, files)
        self.tool = os.path.join(self.program.dir, "modemswitch-request")
        shutil.copy2(TOOL, self.tool)
        self.modem = Modem(MODEM, self.program.path, 6)

    def start_modemswitch(self):
        self.program.start()
        find_window("tarvik")

    def request(self, *args):
        """Starts the tool (from another folder: it must find vr.ini by itself)."""
        return subprocess.Popen([self.tool, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                cwd="/", env=dict(os.environ, LANG="C"))

    def finish(self, proc, timeout=20):
        out, err = proc.communicate(timeout=timeout)
        return proc.returncode, out, err

    def commands(self):
        return [c[1] for c in self.modem.commands()]

    def wait_commands(self, expected):
        """The modem logs in a process of its own: what modemswitch sent
        before it showed the switching can come into the log after the tool
        has seen it."""
        wait_for(lambda: self.commands() == expected, 10, lambda: f"the modem to see {expected}: {self.commands()}")

    def requested(self):
        """The request as modemswitch reads it: p1 of [znah], 0 when missing."""
        content = self.program.file("vr.ini") or b""
        section = None
        for line in content.decode("latin-1").splitlines():
            line = line.strip()
            if line.startswith("["):
                section = line[1:line.rfind("]")].strip().lower()
            elif section == "znah" and "=" in line:
                key, value = line.split("=", 1)
                if key.strip().lower() == "p1":
                    digits = value.strip()
                    n = ""
                    for ch in digits:
                        if not (ch.isdigit() or (ch in "+-" and not n)):
                            break
                        n += ch
                    try:
                        return int(n)
                    except ValueError:
                        return 0
        return 0

    def end(self):
        self.program.cleanup()
        self.modem.close()


def setup_test(files):
    return fixture_test(lambda: Setup(files))


@setup_test(settings(6, 0))
def a_request_with_wait_switches_on_and_a_second_switches_off(s):
    s.start_modemswitch()
    code, out, err = s.finish(s.request("--wait", "5"))
    check(code == 0, f"exit code 0 after the switching (was {code}: {out!r} {err!r})")
    check("The switching happened" in out, f"says that the switching happened: {out!r}")
    s.wait_commands(["ATH1"])
    check(s.commands() == ["ATH1"], f"the modem saw ATH1: {s.commands()}")
    check(s.program.file("vr.ini") == b"[znah]\r\n", f"the key is deleted when the tool ends: {s.program.file('vr.ini')!r}")
    code, out, err = s.finish(s.request("--wait", "5"))
    check(code == 0, f"the second one exits 0 too (was {code}: {err!r})")
    s.wait_commands(["ATH1", "ATH"])
    check(s.commands() == ["ATH1", "ATH"], f"and switches off: {s.commands()}")
    check(s.program.file("vr.ini") == b"[znah]\r\n", "no request left")


@setup_test(settings(6, 0))
def without_modemswitch_wait_times_out_and_leaves_no_request(s):
    started = time.monotonic()
    code, out, err = s.finish(s.request("--wait", "2"))
    took = time.monotonic() - started
    check(code == NO_ANSWER, f"exit code {NO_ANSWER} (was {code}: {err!r})")
    check(2.0 <= took <= 4.0, f"after about 2 s (took {took:.2f} s)")
    check("did not answer" in err and "Is it running?" in err, f"says modemswitch did not answer: {err!r}")
    check(s.requested() == 0, f"no request left behind: {s.program.file('vr.ini')!r}")
    # modemswitch started afterwards has nothing to do.
    s.start_modemswitch()
    time.sleep(2.5)
    check(s.commands() == [], f"no switching later: {s.commands()}")


@setup_test(settings(6, 0))
def two_tools_at_the_same_moment_give_one_request(s):
    procs = [s.request(), s.request()]
    results = [s.finish(p) for p in procs]
    check(all(r[0] == 0 for r in results), f"both exit 0: {results}")
    outs = [r[1] for r in results]
    check(sum("Request written" in o for o in outs) == 1 and sum("already pending" in o for o in outs) == 1,
          f"one writes, the other finds it pending: {outs}")
    check(s.program.file("vr.ini") == b"[znah]\r\np1=1\r\n", f"one request, file intact: {s.program.file('vr.ini')!r}")
    s.start_modemswitch()
    wait_for(lambda: s.program.file("vr.ini") == b"[znah]\r\n", 4, "the request deleted")
    time.sleep(2.5)
    check(s.commands() == ["ATH1"], f"one switching for the two: {s.commands()}")


@setup_test(settings(6, 0))
def verbs_follow_the_lamp_and_see_a_killed_modemswitch(s):
    code, out, err = s.finish(s.request("status"))
    check((code, out) == (NOT_RUNNING, "not running\n"), f"never started: not running ({code} {out!r} {err!r})")
    s.start_modemswitch()
    wait_for(lambda: s.program.file("lamp-state.txt") is not None, 5, "modemswitch's state file")
    code, out, err = s.finish(s.request("status"))
    check((code, out) == (LAMP_OFF, "off\n"), f"running, lamp off ({code} {out!r} {err!r})")

    code, out, err = s.finish(s.request("on", "--wait", "5"))
    check(code == 0 and "The lamp is on." in out, f"on --wait ends when the lamp is on ({code} {out!r} {err!r})")
    s.wait_commands(["ATH1"])
    check(s.commands() == ["ATH1"], f"the modem saw ATH1: {s.commands()}")
    code, out, err = s.finish(s.request("status"))
    check((code, out) == (0, "on\n"), f"status on ({code} {out!r} {err!r})")

    code, out, err = s.finish(s.request("on"))
    check(code == 0 and "already on" in out, f"on while on: nothing to do ({code} {out!r} {err!r})")
    time.sleep(2.5)
    check(s.commands() == ["ATH1"], f"on twice: one switching: {s.commands()}")

    code, out, err = s.finish(s.request("off", "--wait", "5"))
    check(code == 0 and "The lamp is off." in out, f"off --wait ({code} {out!r} {err!r})")
    s.wait_commands(["ATH1", "ATH"])
    check(s.commands() == ["ATH1", "ATH"], f"the modem saw ATH: {s.commands()}")
    before = s.program.file("vr.ini")
    code, out, err = s.finish(s.request("off"))
    check(code == 0 and "already off" in out, f"off while off ({code} {out!r} {err!r})")
    check(s.program.file("vr.ini") == before, "off while off writes nothing")

    s.program.stop()  # SIGKILL: no normal exit, the state file stays behind
    check(s.program.file("lamp-state.txt") is not None, "the state file is left behind")
    code, out, err = s.finish(s.request("status"))
    check((code, out) == (NOT_RUNNING, "not running\n"), f"killed: not running ({code} {out!r} {err!r})")
    code, out, err = s.finish(s.request("on"))
    check(code == NOT_RUNNING and "not running" in err, f"on while killed ({code} {out!r} {err!r})")
    check(s.requested() == 0, f"no request left to fire at the next start: {s.program.file('vr.ini')!r}")


def lamp(s):
    """The lamp as the state file shows it: "on" or "off" (None without one)."""
    text = (s.program.file("lamp-state.txt") or b"").decode("ascii", "replace")
    for line in text.splitlines():
        if line.startswith("lamp="):
            return line[5:].strip()
    return None


def switched_to(s, state, count):
    """The modem saw `count` commands and the state file shows `state`,
    with no request left pending: the end of a run of commands."""
    return len(s.commands()) == count and lamp(s) == state and s.requested() == 0


# Two commands close together, with the real modemswitch: the first writes
# its request, the second comes at once (while the first is pending, or
# while modemswitch is already switching for it). The lamp ends as the last
# one asked, and no request is left behind.
INTERLEAVINGS = [
    # (name, lamp before, first command, second command, lamp after)
    ("pending toggle + off", "off", ["toggle"], ["off"], "off"),
    ("pending toggle + on, lamp on", "on", ["toggle"], ["on"], "on"),
    ("pending on + off", "off", ["on"], ["off"], "off"),
    ("pending off + on", "on", ["off"], ["on"], "on"),
    ("pending on + off --wait", "off", ["on"], ["off", "--wait", "10"], "off"),
    ("pending off + on --wait", "on", ["off"], ["on", "--wait", "10"], "on"),
]


@setup_test(settings(6, 0))
def the_last_of_two_commands_wins(s):
    s.start_modemswitch()
    wait_for(lambda: lamp(s) == "off", 10, "modemswitch's state file")
    for name, before, first, second, after in INTERLEAVINGS:
        if lamp(s) != before:
            code, out, err = s.finish(s.request(before, "--wait", "10"))
            check(code == 0, f"{name}: the lamp {before} first ({code} {out!r} {err!r})")
        seen = len(s.commands())
        code, out, err = s.finish(s.request(*first))
        check(code == 0 and "Request written" in out, f"{name}: {first} wrote its request ({code} {out!r} {err!r})")
        code, out, err = s.finish(s.request(*second))
        check(code == 0, f"{name}: {second} ends with 0 ({code} {out!r} {err!r})")
        said = out.strip().replace("\n", " / ")
        # The first request either was still pending (taken back: nothing
        # switches) or modemswitch had already begun it (the second asks
        # once more: two switchings).
        wait_for(lambda: lamp(s) == after and s.requested() == 0 and len(s.commands()) in (seen, seen + 2), 10,
                 f"{name}: the lamp {after}, nothing pending (the tool said: {said})")
        count = len(s.commands())
        time.sleep(2.5)  # nothing more comes: no request was left to fire
        check(switched_to(s, after, count), f"{name}: still {after} after the next looks ({s.commands()})")
        print(f"  {name}: {said}", flush=True)


if __name__ == "__main__":
    display = Display()
    try:
        code = run_tests([a_request_with_wait_switches_on_and_a_second_switches_off,
                          without_modemswitch_wait_times_out_and_leaves_no_request,
                          two_tools_at_the_same_moment_give_one_request,
                          verbs_follow_the_lamp_and_see_a_killed_modemswitch,
                          the_last_of_two_commands_wins])
    finally:
        display.close()
    sys.exit(code)
