"""Start to first paint, and peak memory, of modemswitch against bare FLTK
windows of the same client size, launched in turn on the same X server. The
order rotates from round to round so that none profits from the others'
leftovers. The fair baseline ("bare+text") draws the same kinds of text as
modemswitch in the same fonts (two wrapped bold labels, an edit box and a
button): any program that shows text pays for the font set-up. The window
with no text ("bare") is kept as a reference line."""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from bench_lib import Program, median, status_kb  # noqa: E402

SETTLE = 0.5  # seconds after the first paint before memory is read


def launch(program):
    """One start: (ms to the first paint, ms by the kernel's start time, VmHWM kB, VmRSS kB)."""
    try:
        whole, since_start = program.start()
        time.sleep(SETTLE)
        pid = program.proc.pid
        return whole, since_start, status_kb(pid, "VmHWM"), status_kb(pid, "VmRSS")
    finally:
        program.stop()


def run(modemswitch, bare, runs, log=print):
    programs = {
        "modemswitch": Program(modemswitch),
        "bare": Program(bare),
        "bare+text": Program(bare, args=["--text"]),
    }
    names = list(programs)
    samples = {name: [] for name in programs}
    try:
        for p in programs.values():  # warm the page cache; not counted
            launch(p)
        for i in range(runs):
            k = i % len(names)
            for name in names[k:] + names[:k]:
                samples[name].append(launch(programs[name]))
        result = {}
        for name, rows in samples.items():
            result[name] = {
                "paint_ms": median([r[0] for r in rows]),
                "paint_kernel_ms": median([r[1] for r in rows]),
                "paint_min_ms": min(r[0] for r in rows),
                "paint_max_ms": max(r[0] for r in rows),
                "hwm_kb": median([r[2] for r in rows]),
                "rss_kb": median([r[3] for r in rows]),
            }
            log(f"  {name:12} first paint (ms): " + " ".join(f"{r[0]:.0f}" for r in rows))
        return result
    finally:
        for p in programs.values():
            p.cleanup()
