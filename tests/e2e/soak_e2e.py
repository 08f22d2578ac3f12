#!/usr/bin/env python3
"""A long run of the shipped modemswitch binary under Xvfb: another process
asks for a switching every 2 seconds through "vr.ini" (written whole and
renamed into place), the virtual modem answers on COM 6, the duration is "0"
so the requests switch on and off in turn.

Checks: every request is acted on exactly once (the modem sees one command
per request, on and off alternating) and deleted before the next one is
written; the memory the process uses (VmRSS, sampled every 30 s) does not
grow; the settings file is byte for byte what it was.

usage: soak_e2e.py <modemswitch> <virtual-modem> [--minutes N]
"""

import argparse
import os
import sys
import time

from e2e_lib import Display, Failure, Modem, Program, check, find_window, wait_for, wait_painted

SETTINGS = "com i dlit.ini"
REQUEST = "vr.ini"
REQUEST_TEXT = b"[znah]\r\np1=1\r\n"
PERIOD = 2.0
RSS_EVERY = 30.0
RSS_GROWTH_LIMIT_KB = 5 * 1024


def rss_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise Failure("no VmRSS for the program")


def pending(program):
    data = program.file(REQUEST)
    return data is not None and b"p1=" in data


def soak(binary, modem_tool, minutes):
    settings = b"[params]\r\np1=6\r\np2=0\r\n"
    program = Program(binary, {SETTINGS: settings})
    modem = None
    try:
        modem = Modem(modem_tool, program.path, 6)
        program.start()
        # The first sample once the start is done: the window painted.
        wait_painted(find_window("tarvik"))
        pid = program.proc.pid
        rss = [rss_kb(pid)]
        requests = late = 0
        longest_wait = 0.0
        start = time.monotonic()
        end = start + minutes * 60.0
        next_sample = start + RSS_EVERY
        next_request = start
        while True:
            now = time.monotonic()
            if now >= next_sample:
                rss.append(rss_kb(pid))
                next_sample += RSS_EVERY
            if now >= end:
                break
            if now < next_request:
                time.sleep(min(0.05, next_request - now))
                continue
            check(program.proc.poll() is None, f"the program ended with {program.proc.returncode}")
            if requests:
                # The previous request must be gone before the next is due;
                # a late one is waited for (and counted), a lost one fails.
                if pending(program):
                    late += 1
                    waited = time.monotonic()
                    wait_for(lambda: not pending(program), 10, f"request {requests} deleted")
                    longest_wait = max(longest_wait, time.monotonic() - waited)
            program.write(REQUEST, REQUEST_TEXT)
            requests += 1
            next_request = max(next_request + PERIOD, time.monotonic() + 0.5)

        wait_for(lambda: not pending(program), 10, "the last request deleted")
        time.sleep(1.5)  # a doubled last request would show by now
        check(program.proc.poll() is None, f"the program ended with {program.proc.returncode}")
        rss.append(rss_kb(pid))

        cmds = [c[1] for c in modem.commands()]
        toggles = len(cmds)
        alternating = all(c == ("ATH1" if i % 2 == 0 else "ATH") for i, c in enumerate(cmds))
        print(f"minutes: {minutes:g}", flush=True)
        print(f"requests: {requests} (late: {late}, longest extra wait {longest_wait:.2f} s)", flush=True)
        print(f"toggles: {toggles} (ATH1 {cmds.count('ATH1')}, ATH {cmds.count('ATH')})", flush=True)
        print(f"RSS kB: start {rss[0]}, end {rss[-1]}, max {max(rss)}, samples {len(rss)}", flush=True)
        check(toggles == requests, f"one switching per request: {requests} requests, {toggles} commands")
        check(alternating, "on and off in turn")
        check(rss[-1] - rss[0] <= RSS_GROWTH_LIMIT_KB and max(rss) - rss[0] <= RSS_GROWTH_LIMIT_KB,
              f"no growth of the memory in use (kB: {rss})")
        check(program.file(SETTINGS) == settings, "the settings file byte for byte as it was")
    finally:
        program.cleanup()
        if modem:
            modem.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("modemswitch")
    parser.add_argument("modem")
    parser.add_argument("--minutes", type=float, default=10.0)
    args = parser.parse_args()
    display = Display()
    try:
        soak(args.modemswitch, args.modem, args.minutes)
        print("soak passed", flush=True)
        return 0
    except Failure as e:
        print(f"FAIL: soak: {e}", flush=True)
        return 1
    finally:
        display.close()


if __name__ == "__main__":
    sys.exit(main())
