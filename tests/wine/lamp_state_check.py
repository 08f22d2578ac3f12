#!/usr/bin/env python3
"""modemswitch.exe's lamp state file under Wine: lamp_state_probe.exe next
to it reads the file by the Windows readers' rule (a sharing violation while
modemswitch.exe holds it), with a pseudo-terminal behind com6 as the modem
and requests written into vr.ini from Linux; then modemswitch-request.exe
next to it: status, and on and off, which write a request only when the
lamp shows otherwise and write nothing while modemswitch.exe is not running;
twenty starts of modemswitch.exe while two scripts run
modemswitch-request.exe status in a tight loop; and starts while a reader
has the file open, which each start must wait out.

    lamp_state_check.py <wine> <program folder>

The environment (WINEPREFIX, DISPLAY) is the caller's.
"""
import os
import pty
import re
import subprocess
import sys
import tempfile
import time
import tty

WINE, PROG = sys.argv[1:3]
PREFIX = os.environ["WINEPREFIX"]
SINCE = r"\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}[+-]\d{2}:\d{2}"
failures = 0


def check(ok, what):
    global failures
    print(("ok " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures += 1
    return ok


def wait_for(condition, timeout, step=0.1):
    end = time.monotonic() + timeout
    while True:
        result = condition()
        if result or time.monotonic() > end:
            return result
        time.sleep(step)


def probe():
    # Through a file, not a pipe: Wine's own services started by the first
    # program inherit a pipe and would keep it open.
    with tempfile.TemporaryFile() as out:
        subprocess.run([WINE, os.path.join(PROG, "lamp_state_probe.exe")], stdout=out, stderr=subprocess.DEVNULL,
                       timeout=300)
        out.seek(0)
        return out.read().decode(errors="replace").strip()


def tool(*args):
    """modemswitch-request.exe with args: (exit code, standard output)."""
    with tempfile.TemporaryFile() as out:
        done = subprocess.run([WINE, os.path.join(PROG, "modemswitch-request.exe"), *args], stdout=out,
                              stderr=subprocess.DEVNULL, timeout=300)
        out.seek(0)
        return done.returncode, out.read().decode(errors="replace").strip()


def request_key():
    try:
        with open(os.path.join(PROG, "vr.ini"), "rb") as f:
            return b"p1=" in f.read()
    except FileNotFoundError:
        return False


def state_file():
    try:
        with open(os.path.join(PROG, "lamp-state.txt"), "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def write(name, content):
    tmp = os.path.join(PROG, name + ".tmp")
    with open(tmp, "wb") as f:
        f.write(content)
    os.replace(tmp, os.path.join(PROG, name))


master, slave = pty.openpty()
tty.setraw(slave)
link = os.path.join(PREFIX, "dosdevices", "com6")
if os.path.lexists(link):
    os.remove(link)
os.symlink(os.ttyname(slave), link)
os.set_blocking(master, False)
received = b""


def modem_saw(command):
    global received
    try:
        received += os.read(master, 4096)
    except BlockingIOError:
        pass
    return command in received


write("com i dlit.ini", b"[params]\r\np1=6\r\np2=0\r\n")
check(probe().startswith("not running off"), "no file: not running, off")
check(tool("status") == (8, "not running"), "status before the start: 8, not running")
check(tool("on")[0] == 8 and not request_key(), "on before the start: 8, no request written")
proc = subprocess.Popen([WINE, os.path.join(PROG, "modemswitch.exe")], stdout=subprocess.DEVNULL,
                        stderr=subprocess.DEVNULL)
try:
    # modemswitch.exe creates the file and writes it a moment later: an
    # empty held file reads as "running off" without a since, so wait for
    # the written state.
    seen = wait_for(lambda: (lambda p: p if re.fullmatch("running off " + SINCE, p) else None)(probe()), 60)
    check(bool(seen) and re.fullmatch("running off " + SINCE, seen or ""), f"after the start: {seen!r}")
    content = state_file() or b""
    check(re.fullmatch(rb"lamp=off\r\nsince=" + SINCE.encode() + rb"\r\n", content) is not None,
          f"two lines with CR LF: {content!r}")

    write("vr.ini", b"[znah]\r\np1=1\r\n")
    check(wait_for(lambda: modem_saw(b"ATH1\r"), 20), "a request through vr.ini: the modem saw ATH1")
    seen = wait_for(lambda: (lambda p: p if p.startswith("running on") else None)(probe()), 20)
    check(bool(seen), f"running, on after the request: {seen!r}")
    content = state_file() or b""
    check(content.startswith(b"lamp=on\r\nsince="), f"the file says on: {content!r}")

    # The request tool's verbs on the state file.
    check(wait_for(lambda: not request_key(), 10), "the request was deleted after the switching")
    check(tool("status") == (0, "on"), "status while on: 0, on")
    check(tool("on")[0] == 0 and not request_key(), "on while on: 0, nothing written")
    received = b""
    code, _ = tool("off", "--wait", "20")
    check(code == 0, f"off --wait: 0 (got {code})")
    check(modem_saw(b"ATH\r"), "off: the modem saw ATH")
    check(tool("status") == (7, "off"), "status while off: 7, off")
    check(tool("off")[0] == 0 and not request_key(), "off while off: 0, nothing written")
    received = b""
    code, _ = tool("on", "--wait", "20")
    check(code == 0 and modem_saw(b"ATH1\r"), f"on --wait: 0 and the modem saw ATH1 (got {code})")
finally:
    proc.kill()
    proc.wait(30)
# The server closes a killed process's handles when it notices the end.
seen = wait_for(lambda: (lambda p: p if p.startswith("not running") else None)(probe()), 20) or probe()
check(seen.startswith("not running on"), f"killed: not running, the last state kept: {seen!r}")
check(tool("status") == (8, "not running"), "status after the kill: 8, not running")
check(tool("off")[0] == 8 and not request_key(), "off after the kill: 8, no request written")
# Twenty starts while two scripts ask status in a tight loop: a reader has
# the file open for a moment, and modemswitch.exe's start waits that out, so
# every start holds the file and publishes.
loop = 'while :; do "$0" "$1" status >/dev/null 2>&1; done'
readers = [subprocess.Popen(["sh", "-c", loop, WINE, os.path.join(PROG, "modemswitch-request.exe")],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
           for _ in range(2)]
held = 0
try:
    for start in range(20):
        proc = subprocess.Popen([WINE, os.path.join(PROG, "modemswitch.exe")], stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        try:
            seen = wait_for(lambda: (lambda p: p if re.fullmatch("running off " + SINCE, p) else None)(probe()), 60)
            if check(bool(seen), f"start {start} beside two readers: held and published ({seen!r})"):
                held += 1
        finally:
            proc.kill()
            proc.wait(30)
        # Ended for good (the server notices a killed process a moment
        # later), and its file gone, so that the next start's state is its
        # own.
        ended = wait_for(lambda: probe().startswith("not running"), 120)
        check(bool(ended), f"start {start}: ended after the kill")
        os.remove(os.path.join(PROG, "lamp-state.txt"))
finally:
    for reader in readers:
        os.killpg(reader.pid, 9)
        reader.wait(30)
check(held == 20, f"{held} of 20 starts beside two readers held the file and published")


def output_of(f):
    f.seek(0)
    return f.read().decode(errors="replace").replace("\r", "")


# A reader that has the file open just as modemswitch.exe starts, each time:
# the probe holds it the readers' way until 700 ms after the new process
# appears, and the start must wait that out, then hold the file and publish
# its own state over the stale one left there.
for start in range(3):
    write("lamp-state.txt", b"lamp=on\r\nsince=2001-02-03T04:05:06+00:00\r\n")
    with tempfile.TemporaryFile() as out:
        holder = subprocess.Popen([WINE, os.path.join(PROG, "lamp_state_probe.exe"), "--hold", "700", "modemswitch.exe"],
                                  stdout=out, stderr=subprocess.DEVNULL)
        try:
            holding = wait_for(lambda: "holding\n" in output_of(out), 60)
            check(holding, f"hold {start}: the probe has the file open ({output_of(out)!r})")
            proc = subprocess.Popen([WINE, os.path.join(PROG, "modemswitch.exe")], stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
            try:
                holder.wait(90)
                check(output_of(out).endswith("started\nreleased\n"),
                      f"hold {start}: it saw modemswitch.exe start, then let go ({output_of(out)!r})")
                seen = wait_for(lambda: (lambda p: p if re.fullmatch("running off " + SINCE, p) else None)(probe()), 30)
                check(bool(seen), f"hold {start}: the start waited for the reader, then held and published ({seen or probe()!r})")
            finally:
                proc.kill()
                proc.wait(30)
        finally:
            if holder.poll() is None:
                holder.kill()
            holder.wait(30)
    check(bool(wait_for(lambda: probe().startswith("not running"), 120)), f"hold {start}: ended after the kill")
    os.remove(os.path.join(PROG, "lamp-state.txt"))
os.remove(link)
os.close(master)
os.close(slave)
print(f"{'all passed' if failures == 0 else str(failures) + ' FAILED'}", flush=True)
sys.exit(1 if failures else 0)
