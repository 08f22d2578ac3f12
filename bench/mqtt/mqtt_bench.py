#!/usr/bin/env python3
"""modemswitch-mqtt's figures, with the real modemswitch under an Xvfb of its
own, a mosquitto broker started here on 127.0.0.1 (a free port, its own
configuration) and a pseudo-terminal as COM 6 that notes when each command
arrives (bench/pulse/pty_clock.py):

  on_to_ath1     MQTT "ON" published to "ATH1\\r" on the port, median and
                 worst of N; target: the request file's poll period (1 s)
                 plus 0.2 s. Each "ON" follows an "OFF" after a random pause,
                 so the request meets the once-a-second poll at any phase.
                 Of that, the bridge's own part: "ON" published to the
                 request in vr.ini (its modification time), the request
                 tool's run included. File times come from the kernel's
                 coarse clock (a tick, some 4 ms, early), so a few samples
                 read slightly below 0.
  state_to_mqtt  the lamp state file's change (its modification time) to the
                 state message's arrival at a subscriber, for every ON and
                 OFF; target <= 100 ms.
  idle           the bridge's CPU over a quiet spell (connected, modemswitch
                 running, nothing switching) and its memory; target < 0.1 %.

Figures are reported, never asserted.

usage: mqtt_bench.py <modemswitch> <modemswitch-request> <modemswitch-mqtt> [--count N] [--idle-seconds S]
"""

import argparse
import os
import random
import shutil
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, os.path.join(HERE, "..", "pulse"))
sys.dont_write_bytecode = True
from bench_lib import CLOCK_TICK, Display, Failure, Program, cpu_ticks, median, run_ns, status_kb  # noqa: E402
from pulse_bench import PtyClock  # noqa: E402
from mqtt_lib import HOST, Broker, write_config  # noqa: E402  (tests/e2e, on bench_lib's path)

STATE = "modemswitch/state"
COMMAND = "modemswitch/set"
AVAILABILITY = "modemswitch/availability"


class Subscriber:
    """mosquitto_sub on the bridge's topics; each message with the wall-clock
    time (ns) it was read."""

    def __init__(self, broker):
        self.proc = subprocess.Popen(["mosquitto_sub", "-h", HOST, "-p", str(broker.port), "-v", "-t", "modemswitch/#"],
                                     stdout=subprocess.PIPE, text=True)
        self.messages = []
        self.cond = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            now = time.time_ns()
            topic, _, payload = line.rstrip("\n").partition(" ")
            with self.cond:
                self.messages.append((now, topic, payload))
                self.cond.notify_all()

    def wait(self, topic, payload, after, timeout=10):
        """The index and time of the first message at index `after` or later."""
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                for i in range(after, len(self.messages)):
                    when, t, p = self.messages[i]
                    if t == topic and p == payload:
                        return i, when
                left = deadline - time.monotonic()
                if left <= 0:
                    raise Failure(f"no {payload} on {topic} within {timeout} s")
                self.cond.wait(left)

    def count(self):
        with self.cond:
            return len(self.messages)

    def end(self):
        self.proc.terminate()
        self.proc.wait(10)


class Publisher:
    """One mosquitto_pub connection that publishes each line it is given, so
    that no process start or connection is counted."""

    def __init__(self, broker):
        self.proc = subprocess.Popen(["mosquitto_pub", "-h", HOST, "-p", str(broker.port), "-t", COMMAND, "-q", "1",
                                      "-l"], stdin=subprocess.PIPE, text=True)
        time.sleep(0.5)  # connected

    def send(self, payload):
        self.proc.stdin.write(payload + "\n")
        self.proc.stdin.flush()

    def end(self):
        self.proc.stdin.close()
        self.proc.wait(10)


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def run(modemswitch, tool, bridge_binary, count, idle_seconds, log=print):
    # Each binary looked at before anything is started: a wrong path would
    # otherwise leave the broker running.
    for binary in (modemswitch, tool, bridge_binary):
        if not os.access(binary, os.X_OK):
            raise SystemExit(f"mqtt_bench: no program at {binary}")
    broker = Broker()
    program = Program(modemswitch, {"com i dlit.ini": b"[params]\r\np1=6\r\np2=0\r\n"})
    for binary in (tool, bridge_binary):
        shutil.copy2(binary, os.path.join(program.dir, os.path.basename(binary)))
    os.makedirs(os.path.join(program.dir, "ports"), exist_ok=True)
    clock = PtyClock(os.path.join(program.dir, "ports", "com6"))
    write_config(program.dir, HOST, broker.port)
    state_file = os.path.join(program.dir, "lamp-state.txt")
    sub = Subscriber(broker)
    bridge = None
    try:
        program.start()
        bridge = subprocess.Popen([os.path.join(program.dir, "modemswitch-mqtt")], stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        sub.wait(AVAILABILITY, "online", 0)

        pub = Publisher(broker)
        vr = os.path.join(program.dir, "vr.ini")
        on_ms, state_ms, request_ms = [], [], []
        seen = 0
        for i in range(count):
            time.sleep(random.uniform(0.0, 1.0))
            at = sub.count()
            sent, sent_wall = time.monotonic_ns(), time.time_ns()
            pub.send("ON")
            arrived, seen = clock.wait_command("ATH1", seen, 5)
            seen += 1
            on_ms.append((arrived - sent) / 1e6)
            # modemswitch rewrites vr.ini when it deletes the request, 0.2 s
            # after ATH1 at the earliest: its time then is the request's.
            request_ms.append((os.stat(vr).st_mtime_ns - sent_wall) / 1e6)
            idx, when = sub.wait(STATE, "ON", at)
            state_ms.append((when - os.stat(state_file).st_mtime_ns) / 1e6)
            time.sleep(random.uniform(0.0, 1.0))
            at = sub.count()
            pub.send("OFF")
            _, seen = clock.wait_command("ATH", seen, 5)
            seen += 1
            idx, when = sub.wait(STATE, "OFF", at)
            state_ms.append((when - os.stat(state_file).st_mtime_ns) / 1e6)
            log(f"  {i + 1:2}: ON to ATH1 {on_ms[-1]:7.1f} ms (request written after {request_ms[-1]:5.1f} ms); state published {state_ms[-2]:5.1f} / {state_ms[-1]:5.1f} ms after the file changed")

        pub.end()
        time.sleep(2.0)
        pid = bridge.pid
        ticks0, ns0, t0 = cpu_ticks(pid), run_ns(pid), time.monotonic()
        time.sleep(idle_seconds)
        wall = time.monotonic() - t0
        ticks, ns = cpu_ticks(pid) - ticks0, run_ns(pid) - ns0
        return {
            "count": count,
            "request_median": median(request_ms), "request_worst": max(request_ms),
            "on_median": median(on_ms), "on_worst": max(on_ms), "on_best": min(on_ms),
            "state_median": median(state_ms), "state_worst": max(state_ms), "state_p90": percentile(state_ms, 0.9),
            "state_samples": len(state_ms),
            "idle_seconds": wall, "idle_percent": ticks / CLOCK_TICK / wall * 100.0,
            "idle_run_ms": ns / 1e6, "idle_run_percent": ns / 1e9 / wall * 100.0,
            "rss_kb": status_kb(pid, "VmRSS"), "hwm_kb": status_kb(pid, "VmHWM"),
        }
    finally:
        if bridge and bridge.poll() is None:
            bridge.terminate()
            bridge.wait(10)
        sub.end()
        program.cleanup()
        clock.close()
        broker.end()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("modemswitch")
    parser.add_argument("tool")
    parser.add_argument("bridge")
    parser.add_argument("--count", type=int, default=20)
    parser.add_argument("--idle-seconds", type=float, default=60.0)
    args = parser.parse_args()
    display = Display()
    try:
        r = run(args.modemswitch, args.tool, args.bridge, args.count, args.idle_seconds)
    finally:
        display.close()
    print()
    print("| figure | measured | target |")
    print("|---|---|---|")
    print(f"| MQTT ON to \"ATH1\\r\", median of {r['count']} | {r['on_median']:.0f} ms | |")
    print(f"| MQTT ON to \"ATH1\\r\", worst of {r['count']} | {r['on_worst']:.0f} ms | <= 600 ms |")
    print(f"| of which MQTT ON to the request in vr.ini, median / worst | {r['request_median']:.0f} / {r['request_worst']:.0f} ms | |")
    print(f"| state file change to MQTT state, median of {r['state_samples']} | {r['state_median']:.1f} ms | |")
    print(f"| state file change to MQTT state, worst of {r['state_samples']} | {r['state_worst']:.1f} ms | <= 100 ms |")
    print(f"| bridge idle CPU over {r['idle_seconds']:.0f} s (utime+stime) | {r['idle_percent']:.3f} % | < 0.1 % |")
    print(f"| bridge idle CPU (scheduler run time) | {r['idle_run_ms']:.1f} ms, {r['idle_run_percent']:.4f} % | |")
    print(f"| bridge RSS now / peak | {r['rss_kb'] / 1024:.1f} / {r['hwm_kb'] / 1024:.1f} MiB | |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
