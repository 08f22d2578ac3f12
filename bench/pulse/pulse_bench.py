"""How long modemswitch keeps the modem off-hook for a pulse of N seconds:
the time from "ATH1\\r" to "ATH\\r" as they arrive on a pseudo-terminal,
against the ideal N - 0.5 s (the sequencer sends "ATH1\\r" at its second 100 ms
step, arms the pulse watch at the fifth, the pulse watch ends after N - 1
seconds and "ATH\\r" follows at the second step after that). Each switching
is asked for through the request file, as another program would."""

import os
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
from bench_lib import Failure, Program  # noqa: E402

PORT = 6


class PtyClock:
    def __init__(self, link):
        self.proc = subprocess.Popen([sys.executable, os.path.join(HERE, "pty_clock.py"), link],
                                     stdout=subprocess.PIPE, text=True)
        if self.proc.stdout.readline().strip() != "ready":
            raise Failure("pty_clock did not start")
        self.lines = []
        self.cond = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for text in self.proc.stdout:
            ns, command = text.split()
            with self.cond:
                self.lines.append((int(ns), command))
                self.cond.notify_all()

    def wait_command(self, command, after, timeout):
        """The first (ns, command) of that command at index `after` or later, and its index."""
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                for i in range(after, len(self.lines)):
                    if self.lines[i][1] == command:
                        return self.lines[i][0], i
                left = deadline - time.monotonic()
                if left <= 0:
                    raise Failure(f"no {command} within {timeout} s (seen: {self.lines[after:]})")
                self.cond.wait(left)

    def close(self):
        self.proc.terminate()
        self.proc.wait(10)


def measure(modemswitch, seconds, repeats, log=print):
    """The off-hook times, in ms, of `repeats` switchings with a pulse of `seconds`."""
    settings = f"[params]\r\np1={PORT}\r\np2={seconds}\r\n".encode()
    program = Program(modemswitch, {"com i dlit.ini": settings})
    os.mkdir(os.path.join(program.dir, "ports"))
    clock = PtyClock(os.path.join(program.dir, "ports", f"com{PORT}"))
    pulses = []
    try:
        program.start()
        seen = 0
        for _ in range(repeats):
            program.write("vr.ini", b"[znah]\r\np1=1\r\n")
            on, seen = clock.wait_command("ATH1", seen, 5)
            off, seen = clock.wait_command("ATH", seen, seconds + 5)
            pulses.append((off - on) / 1e6)
            time.sleep(0.3)
        log(f"  pulse {seconds} s: " + " ".join(f"{p:.2f}" for p in pulses) + " ms")
        return pulses
    finally:
        program.cleanup()
        clock.close()


def run(modemswitch, plan, log=print):
    """plan: [(seconds, repeats)]. Per duration: the ideal, the pulses, the errors."""
    result = {}
    for seconds, repeats in plan:
        ideal = (seconds - 0.5) * 1000.0
        pulses = measure(modemswitch, seconds, repeats, log)
        errors = [p - ideal for p in pulses]
        result[seconds] = {"ideal_ms": ideal, "pulses_ms": pulses, "errors_ms": errors,
                           "worst_ms": max(errors, key=abs)}
    return result
