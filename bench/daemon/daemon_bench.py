#!/usr/bin/env python3
"""modemswitchd's figures at idle, with no display, the settings of a real
user (a port, a pulse) and its request polling running:

  start   from just before the start to the lamp state file being held (a
          reader's shared flock is refused) and written (a valid lamp line),
          median and worst of N starts; target <= 50 ms. Beside it, the start
          to the log's start line (the scheme built and started).
  idle    CPU over a quiet spell (utime + stime in clock ticks, and the run
          time of the scheduler statistics); target < 0.1 %.
  memory  VmRSS after the quiet spell and VmHWM; target <= 4 MiB.

Figures are reported, never asserted.

usage: daemon_bench.py <modemswitchd> [--starts N] [--idle-seconds S]
"""

import argparse
import errno
import fcntl
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from bench_lib import CLOCK_TICK, Failure, cpu_ticks, median, run_ns, status_kb  # noqa: E402

SETTINGS = b"[params]\r\np1=6\r\np2=5\r\n"


def environment():
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env["LANG"] = "C"
    return env


class Service:
    def __init__(self, binary):
        self.binary = binary
        self.dir = tempfile.mkdtemp(prefix="bench-daemon-")
        with open(os.path.join(self.dir, "com i dlit.ini"), "wb") as f:
            f.write(SETTINGS)
        self.state = os.path.join(self.dir, "lamp-state.txt")
        self.log = os.path.join(self.dir, "log")
        self.proc = None

    def held_and_written(self):
        try:
            fd = os.open(self.state, os.O_RDONLY | os.O_NONBLOCK)
        except FileNotFoundError:
            return False
        try:
            try:
                fcntl.flock(fd, fcntl.LOCK_SH | fcntl.LOCK_NB)
                fcntl.flock(fd, fcntl.LOCK_UN)
                return False  # not held
            except OSError as e:
                if e.errno != errno.EWOULDBLOCK:
                    raise
            return os.pread(fd, 64, 0).startswith(b"lamp=")
        finally:
            os.close(fd)

    def start(self):
        """Milliseconds to the state file held and written, and to the start line."""
        for name in ("lamp-state.txt", "log"):
            if os.path.exists(os.path.join(self.dir, name)):
                os.unlink(os.path.join(self.dir, name))
        log = open(self.log, "wb")
        started = time.monotonic()
        self.proc = subprocess.Popen([self.binary, "--folder", self.dir], stdout=log, stderr=log, env=environment(),
                                     cwd="/")
        log.close()
        held = None
        deadline = started + 10
        while time.monotonic() < deadline:
            if held is None and self.held_and_written():
                held = (time.monotonic() - started) * 1000
            if held is not None:
                with open(self.log, "rb") as f:
                    if b"Started:" in f.read():
                        return held, (time.monotonic() - started) * 1000
            if self.proc.poll() is not None:
                raise Failure(f"modemswitchd ended with code {self.proc.returncode}")
            time.sleep(0.0002)
        raise Failure("modemswitchd did not start within 10 s")

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            self.proc.wait(10)
        self.proc = None

    def cleanup(self):
        self.stop()
        shutil.rmtree(self.dir, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("modemswitchd")
    parser.add_argument("--starts", type=int, default=20)
    parser.add_argument("--idle-seconds", type=float, default=60)
    args = parser.parse_args()

    with open("/proc/loadavg") as f:
        load = " ".join(f.read().split()[:3])
    print(f"machine: {os.cpu_count()} cores, {os.uname().sysname} {os.uname().release}, load average {load}")
    s = Service(os.path.abspath(args.modemswitchd))
    try:
        held, started = [], []
        for _ in range(args.starts):
            h, t = s.start()
            held.append(h)
            started.append(t)
            s.stop()
        print(f"[start] {args.starts} starts")
        print("  held and written (ms): " + " ".join(f"{v:.1f}" for v in held))
        print("  start line (ms):       " + " ".join(f"{v:.1f}" for v in started))

        s.start()
        time.sleep(2)  # the start is not idle time
        pid = s.proc.pid
        ticks0, ns0, t0 = cpu_ticks(pid), run_ns(pid), time.monotonic()
        time.sleep(args.idle_seconds)
        wall = time.monotonic() - t0
        ticks, ns = cpu_ticks(pid) - ticks0, run_ns(pid) - ns0
        rss, hwm = status_kb(pid, "VmRSS"), status_kb(pid, "VmHWM")
        threads = len(os.listdir(f"/proc/{pid}/task"))
        s.stop()
        with open("/proc/loadavg") as f:
            load = " ".join(f.read().split()[:3])
        print(f"[idle] {wall:.1f} s: {ticks} ticks, {ns / 1e6:.1f} ms on the CPU, {threads} thread(s)")
        print(f"machine after the run: load average {load}")
        print()
        rows = [
            ("start to the state file held and written (median)", f"{median(held):.1f} ms", "<= 50 ms",
             median(held) <= 50),
            ("  worst of the starts", f"{max(held):.1f} ms", "", None),
            ("  start to the log's start line (median)", f"{median(started):.1f} ms", "", None),
            ("idle CPU (utime + stime)", f"{ticks / CLOCK_TICK / wall * 100:.3f} %", "< 0.1 %",
             ticks / CLOCK_TICK / wall * 100 < 0.1),
            ("  idle CPU (scheduler run time)", f"{ns / 1e9 / wall * 100:.4f} %", "", None),
            ("RSS at idle (VmRSS)", f"{rss / 1024:.2f} MiB", "<= 4 MiB", rss <= 4096),
            ("  peak RSS (VmHWM)", f"{hwm / 1024:.2f} MiB", "", None),
        ]
        print(f"{'figure':56} {'value':>12} {'target':>10}  result")
        print("-" * 90)
        for name, value, target, ok in rows:
            result = "" if ok is None else ("PASS" if ok else "MISS")
            print(f"{name:56} {value:>12} {target:>10}  {result}")
    finally:
        s.cleanup()
    return 0


if __name__ == "__main__":
    sys.exit(main())
