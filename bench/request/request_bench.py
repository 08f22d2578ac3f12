#!/usr/bin/env python3
"""modemswitch-request's figure, with the real modemswitch under an Xvfb of
its own and a pseudo-terminal as COM 6 that notes when each command arrives
(bench/pulse/pty_clock.py):

  on_to_ath1   "modemswitch-request on" started to "ATH1\\r" on the port,
               median and worst of N; target 0.6 s: the sequencer's four
               100 ms steps after an earlier cycle, plus 0.2 s. Each "on"
               follows an "off" after a random pause of 0 to 1 s, so the
               request meets the once-a-second look at any phase: only the
               look on a change of the file keeps it short.

Figures are reported, never asserted.

usage: request_bench.py <modemswitch> <modemswitch-request> [--count N]
"""

import argparse
import os
import random
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, os.path.join(HERE, "..", "pulse"))
sys.dont_write_bytecode = True
from bench_lib import Display, Failure, Program, median, wait_for  # noqa: E402
from pulse_bench import PtyClock  # noqa: E402


def run(modemswitch, tool, count, log=print):
    program = Program(modemswitch, {"com i dlit.ini": b"[params]\r\np1=6\r\np2=0\r\n"})
    shutil.copy2(tool, os.path.join(program.dir, os.path.basename(tool)))
    tool = os.path.join(program.dir, os.path.basename(tool))
    os.makedirs(os.path.join(program.dir, "ports"), exist_ok=True)
    clock = PtyClock(os.path.join(program.dir, "ports", "com6"))
    state = os.path.join(program.dir, "lamp-state.txt")
    try:
        program.start()
        wait_for(lambda: os.path.exists(state) and b"lamp=off" in open(state, "rb").read(), 30, "modemswitch's start")
        on_ms, tool_ms = [], []
        seen = 0
        for i in range(count):
            time.sleep(random.uniform(0.0, 1.0))
            sent = time.monotonic_ns()
            proc = subprocess.run([tool, "on"], capture_output=True, text=True, timeout=30)
            ended = time.monotonic_ns()
            if proc.returncode != 0:
                raise Failure(f"on: exit {proc.returncode}: {proc.stdout!r} {proc.stderr!r}")
            arrived, seen = clock.wait_command("ATH1", seen, 5)
            seen += 1
            on_ms.append((arrived - sent) / 1e6)
            tool_ms.append((ended - sent) / 1e6)
            time.sleep(random.uniform(0.0, 1.0))
            proc = subprocess.run([tool, "off", "--wait", "10"], capture_output=True, text=True, timeout=30)
            if proc.returncode != 0:
                raise Failure(f"off: exit {proc.returncode}: {proc.stdout!r} {proc.stderr!r}")
            _, seen = clock.wait_command("ATH", seen, 5)
            seen += 1
            log(f"  {i + 1:2}: on to ATH1 {on_ms[-1]:7.1f} ms (the tool itself {tool_ms[-1]:5.1f} ms)")
        return {"count": count, "on_median": median(on_ms), "on_worst": max(on_ms), "on_best": min(on_ms),
                "tool_median": median(tool_ms), "tool_worst": max(tool_ms)}
    finally:
        program.cleanup()
        clock.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("modemswitch")
    parser.add_argument("tool")
    parser.add_argument("--count", type=int, default=20)
    args = parser.parse_args()
    display = Display()
    try:
        r = run(args.modemswitch, args.tool, args.count)
    finally:
        display.close()
    print()
    print("| figure | measured | target |")
    print("|---|---|---|")
    print(f"| modemswitch-request on to \"ATH1\\r\", median of {r['count']} | {r['on_median']:.0f} ms | |")
    print(f"| modemswitch-request on to \"ATH1\\r\", worst of {r['count']} | {r['on_worst']:.0f} ms | <= 600 ms |")
    print(f"| of which the tool's own run, median / worst | {r['tool_median']:.0f} / {r['tool_worst']:.0f} ms | |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
