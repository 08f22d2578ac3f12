#!/usr/bin/env python3
"""The serial port of the Win32 backend under Wine, against a pseudo-terminal.

Wine maps the device \\\\.\\ComN to the link $WINEPREFIX/dosdevices/comN; the
link is pointed at the slave side of a fresh pseudo-terminal, serial_probe.exe
opens the port, applies a settings text and writes, and this side checks the
bytes that arrive at the master side and the line settings the slave was
given. A port without a link must fail to open.

    serial_pty_check.py <wine> <serial_probe.exe>
"""
import os
import pty
import select
import subprocess
import sys
import termios
import tty

WINE, PROBE = sys.argv[1], sys.argv[2]
PREFIX = os.environ["WINEPREFIX"]
failures = 0


def check(ok, what):
    global failures
    print(("ok " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures += 1


def run_probe(args, master=None):
    """Runs the probe, collecting what reaches the master side meanwhile."""
    proc = subprocess.Popen([WINE, PROBE] + args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    received = b""
    while True:
        done = proc.poll() is not None
        if master is not None:
            while select.select([master], [], [], 0 if done else 0.05)[0]:
                try:
                    chunk = os.read(master, 4096)
                except OSError:
                    chunk = b""
                if not chunk:
                    break
                received += chunk
        elif not done:
            select.select([], [], [], 0.05)
        if done:
            break
    return proc.stdout.read().decode(errors="replace").splitlines(), received, proc.returncode


def link(number, target):
    path = os.path.join(PREFIX, "dosdevices", "com%d" % number)
    if os.path.lexists(path):
        os.remove(path)
    if target:
        os.symlink(target, path)


# settings text, bytes written, speed on the device, the control block after
# the settings text (parity 0 none, 1 odd, 2 even; stop 0 is one stop bit).
# A Linux pseudo-terminal forces 8 data bits and no parity whatever it is
# given, so only the speed is read back from the device.
CASES = [
    ("baud=2400 parity=N data=8 stop=1 octs=off", r"ATH1\r", b"ATH1\r", termios.B2400,
     "baud=2400 data=8 parity=0 stop=0 octs=0"),
    ("baud=2400 parity=N data=8 stop=1 octs=off", r"ATH\r", b"ATH\r", termios.B2400,
     "baud=2400 data=8 parity=0 stop=0 octs=0"),
    ("baud=9600 parity=E data=8 stop=1 octs=off", r"ATH1\r", b"ATH1\r", termios.B9600,
     "baud=9600 data=8 parity=2 stop=0 octs=0"),
    ("baud=2400 parity=O data=8 stop=1 octs=off", "", b"", termios.B2400,
     "baud=2400 data=8 parity=1 stop=0 octs=0"),
]

for settings, text, expected, speed, block in CASES:
    master, slave = pty.openpty()
    tty.setraw(slave)
    link(7, os.ttyname(slave))
    lines, received, code = run_probe([r"\\.\Com7", settings, text], master)
    name = "%s, write %r" % (settings, expected)
    want = ["open ok", "get state ok", "build state ok", "control block " + block, "set state ok", "set timeouts ok",
            "write ok %d" % len(expected), "closed", "reopen ok"]
    got = [l for l in lines if not l.startswith("second open")]
    check(code == 0 and got == want, "%s: every step succeeds %s" % (name, got if got != want else ""))
    check(received == expected, "%s: exactly these bytes arrive (%r)" % (name, received))
    attrs = termios.tcgetattr(slave)
    cflag = attrs[2]
    check(attrs[4] == speed and attrs[5] == speed, "%s: line speed set on the device" % name)
    check(not cflag & termios.CSTOPB and not cflag & termios.CRTSCTS,
          "%s: one stop bit, no hardware flow control on the device" % name)
    # Wine does not keep a serial port exclusive between two handles of one
    # process (Windows refuses the second CreateFileA); reported, not checked.
    second = [l for l in lines if l.startswith("second open")]
    if second and text == r"ATH1\r" and settings.startswith("baud=2400"):
        print("info %s while the first handle is open (Windows: failed)" % second[0])
    os.close(master)
    os.close(slave)

link(7, None)
link(12, None)
lines, _, code = run_probe([r"\\.\Com12"])
check(lines == ["open failed"], "a port without a device fails to open: %s" % lines)
master, slave = pty.openpty()
link(7, os.ttyname(slave))
lines, _, code = run_probe([r"\\.\Com7"])
check(lines == ["open ok"], "a port name is not case-sensitive: Com7 opens com7")
link(7, None)
os.close(master)
os.close(slave)
sys.exit(1 if failures else 0)
