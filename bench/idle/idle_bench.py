"""CPU time modemswitch takes while it sits idle with its request polling
running (a read of vr.ini every second), against the bare FLTK window over
the same seconds. Both run side by side; the figures are utime + stime from
/proc/<pid>/stat (clock ticks) and, finer, the run time of all threads from
the scheduler statistics."""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from bench_lib import CLOCK_TICK, Program, cpu_ticks, run_ns  # noqa: E402

SETTLE = 2.0  # seconds after the first paint: the start is not idle time


def run(modemswitch, bare, seconds, log=print):
    programs = {"modemswitch": Program(modemswitch), "bare": Program(bare)}
    try:
        for p in programs.values():
            p.start()
        time.sleep(SETTLE)
        before = {n: (cpu_ticks(p.proc.pid), run_ns(p.proc.pid), time.monotonic()) for n, p in programs.items()}
        time.sleep(seconds)
        result = {}
        for name, p in programs.items():
            ticks0, ns0, t0 = before[name]
            wall = time.monotonic() - t0
            ticks = cpu_ticks(p.proc.pid) - ticks0
            ns = run_ns(p.proc.pid) - ns0
            result[name] = {
                "seconds": wall,
                "cpu_ms": ticks * 1000.0 / CLOCK_TICK,
                "percent": ticks / CLOCK_TICK / wall * 100.0,
                "run_ms": ns / 1e6,
                "run_percent": ns / 1e9 / wall * 100.0,
                "threads": len(os.listdir(f"/proc/{p.proc.pid}/task")),
            }
            log(f"  {name:12} {ticks} ticks, {ns / 1e6:.1f} ms on the CPU in {wall:.1f} s")
        return result
    finally:
        for p in programs.values():
            p.cleanup()
