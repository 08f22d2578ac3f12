"""What the benchmarks share: the program in a folder of its own, launched
with the first-paint probe, and readings from /proc."""

import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from e2e_lib import Display, Failure  # noqa: E402,F401  (an Xvfb of its own, started with -noreset)
import e2e_lib  # noqa: E402

CLOCK_TICK = os.sysconf("SC_CLK_TCK")


def wait_for(predicate, timeout, what, step=0.005):
    """The end-to-end runs' wait, polled more finely for timings."""
    return e2e_lib.wait_for(predicate, timeout, what, step)


class Program:
    """A copy of a program in a fresh folder (modemswitch keeps its INI files
    and ports/ next to the executable)."""

    def __init__(self, binary, files=None, args=()):
        self.args = list(args)
        self.dir = tempfile.mkdtemp(prefix="bench-prog-")
        self.path = os.path.join(self.dir, os.path.basename(binary))
        shutil.copy2(binary, self.path)
        for name, content in (files or {}).items():
            self.write(name, content)
        self.proc = None
        self.paint_file = os.path.join(self.dir, "first-paint")

    def write(self, name, content):
        e2e_lib.replace_file(self.dir, name, content)

    def start(self):
        """Starts the program and waits for its first paint. Returns the
        milliseconds from just before the start to the first paint, and the
        probe's own figure counted from the kernel's start time of the process."""
        if os.path.exists(self.paint_file):
            os.unlink(self.paint_file)
        env = dict(os.environ, MODEMSWITCH_FIRST_PAINT_FILE=self.paint_file)
        started = time.monotonic_ns()
        self.proc = subprocess.Popen([self.path, *self.args], env=env, cwd=self.dir,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: os.path.exists(self.paint_file) or self.proc.poll() is not None, 20,
                 "the first paint of " + os.path.basename(self.path))
        if self.proc.poll() is not None:
            raise Failure(f"{os.path.basename(self.path)} ended with code {self.proc.returncode} before painting")
        with open(self.paint_file) as f:
            since_start, painted = (float(v) for v in f.read().split())
        return painted - started / 1e6, since_start

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGKILL)
            self.proc.wait(10)
        self.proc = None

    def cleanup(self):
        self.stop()
        shutil.rmtree(self.dir, ignore_errors=True)


def status_kb(pid, key):
    """A "kB" line of /proc/<pid>/status, such as VmHWM."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    raise Failure(f"no {key} in /proc/{pid}/status")


def cpu_ticks(pid):
    """utime + stime of a process, in clock ticks."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # fields 14 and 15 of the line


def run_ns(pid):
    """Nanoseconds on the CPU of all threads of a process (scheduler statistics)."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass
    return total


def median(values):
    return statistics.median(values) if values else float("nan")
