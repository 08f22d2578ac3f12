#!/usr/bin/env python3
"""Runs the modemswitch benchmarks under an Xvfb of their own and prints a
table of the figures against their targets. The figures are reported, never
asserted: the exit code is 0 whenever the benchmarks could run.

usage: run_benchmarks.py --modemswitch PATH --bare PATH [--quick] [--startup-only]
"""

import argparse
import os
import platform
import sys

sys.dont_write_bytecode = True  # keep the source folders clean
HERE = os.path.dirname(os.path.abspath(__file__))
for sub in ("", "startup", "idle", "pulse"):
    sys.path.insert(0, os.path.join(HERE, sub))

from bench_lib import Display  # noqa: E402
import idle_bench  # noqa: E402
import pulse_bench  # noqa: E402
import startup_bench  # noqa: E402

# Against the fair baseline: a bare window that draws the same kinds of text.
PAINT_RATIO = 1.1
MEMORY_RATIO = 1.15
IDLE_PERCENT = 0.1
PULSE_MS = 5.0


def machine():
    model = "?"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    load = " ".join(f"{v:.2f}" for v in os.getloadavg())
    return f"{os.cpu_count()} cores ({model}), Linux {platform.release()}, load average {load}"


def verdict(ok):
    return "PASS" if ok else "MISS"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--modemswitch", required=True)
    ap.add_argument("--bare", required=True)
    ap.add_argument("--quick", action="store_true", help="fewer runs, 10 s of idle, no 30 s pulse")
    ap.add_argument("--startup-only", action="store_true", help="only the start-up and memory figures")
    a = ap.parse_args()

    runs = 5 if a.quick else 20
    idle_seconds = 10 if a.quick else 60
    plan = [(2, 2), (5, 1)] if a.quick else [(2, 5), (5, 3), (30, 2)]

    print("machine: " + machine(), flush=True)
    display = Display()
    try:
        print(f"[1,2] start to first paint and peak memory, {runs} starts each, alternating", flush=True)
        startup = startup_bench.run(a.modemswitch, a.bare, runs)
        idle, pulses = None, {}
        if not a.startup_only:
            print(f"[3] idle CPU over {idle_seconds} s", flush=True)
            idle = idle_bench.run(a.modemswitch, a.bare, idle_seconds)
            print("[4] pulse lengths on a pseudo-terminal", flush=True)
            pulses = pulse_bench.run(a.modemswitch, plan)
    finally:
        display.close()
    print("machine after the run: " + machine())

    ms, fair, bare = startup["modemswitch"], startup["bare+text"], startup["bare"]
    rows = []
    paint_ratio = ms["paint_ms"] / fair["paint_ms"]
    rows.append(("1 first paint, modemswitch (median)", f"{ms['paint_ms']:.1f} ms", "", ""))
    rows.append(("  first paint, bare window with the same text", f"{fair['paint_ms']:.1f} ms", "", ""))
    rows.append(("  ratio modemswitch / bare with text", f"{paint_ratio:.2f}", f"<= {PAINT_RATIO}",
                 verdict(paint_ratio <= PAINT_RATIO)))
    rows.append(("  (bare window, no text)", f"{bare['paint_ms']:.1f} ms", "", ""))
    rows.append(("  (ratio modemswitch / bare, no text)", f"{ms['paint_ms'] / bare['paint_ms']:.2f}", "", ""))
    hwm_ratio = ms["hwm_kb"] / fair["hwm_kb"]
    rows.append(("2 peak RSS (VmHWM), modemswitch", f"{ms['hwm_kb'] / 1024:.1f} MiB", "", ""))
    rows.append(("  peak RSS, bare window with the same text", f"{fair['hwm_kb'] / 1024:.1f} MiB", "", ""))
    rows.append(("  ratio modemswitch / bare with text", f"{hwm_ratio:.2f}", f"<= {MEMORY_RATIO}",
                 verdict(hwm_ratio <= MEMORY_RATIO)))
    rows.append(("  (bare window, no text)", f"{bare['hwm_kb'] / 1024:.1f} MiB", "", ""))
    rows.append(("  (ratio modemswitch / bare, no text)", f"{ms['hwm_kb'] / bare['hwm_kb']:.2f}", "", ""))
    if idle is None:
        rows.append(("3, 4 idle CPU and pulses", "not run (--startup-only)", "", ""))
        return report(rows, ms, fair, pulses)
    i = idle["modemswitch"]
    rows.append((f"3 idle CPU over {i['seconds']:.0f} s, utime+stime", f"{i['percent']:.3f} %", f"< {IDLE_PERCENT} %",
                 verdict(i["percent"] < IDLE_PERCENT)))
    rows.append(("  (run time by schedstat)", f"{i['run_percent']:.3f} %", "", ""))
    rows.append(("  (bare FLTK window, schedstat)", f"{idle['bare']['run_percent']:.3f} %", "", ""))
    for seconds, p in pulses.items():
        worst = p["worst_ms"]
        rows.append((f"4 pulse {seconds} s: worst error vs {p['ideal_ms'] / 1000:g} s ({len(p['pulses_ms'])}x)",
                     f"{worst:+.2f} ms", f"|e| <= {PULSE_MS:g} ms", verdict(abs(worst) <= PULSE_MS)))
    if 30 not in pulses:
        rows.append(("4 pulse 30 s", "not run (--quick)", "", ""))
    return report(rows, ms, fair, pulses)


def report(rows, ms, fair, pulses):
    width = max(len(r[0]) for r in rows)
    print()
    print(f"{'figure':{width}}  {'value':>17}  {'target':>14}  result")
    print("-" * (width + 45))
    for name, value, target, result in rows:
        print(f"{name:{width}}  {value:>17}  {target:>14}  {result}")
    print()
    print("first paint: CLOCK_MONOTONIC from just before the launch to the first flushed window "
          f"(kernel start time figures, 10 ms ticks: modemswitch {ms['paint_kernel_ms']:.0f} ms, "
          f"bare with text {fair['paint_kernel_ms']:.0f} ms; modemswitch range {ms['paint_min_ms']:.0f}-{ms['paint_max_ms']:.0f} ms)")
    for seconds, p in pulses.items():
        print(f"pulse {seconds} s errors (ms): " + " ".join(f"{e:+.2f}" for e in p["errors_ms"]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
