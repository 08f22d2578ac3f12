#!/usr/bin/env python3
"""modemswitch-web's figures, with modemswitchd on a files folder of its own
and a pseudo-terminal as COM 6 that notes when each command arrives
(bench/pulse/pty_clock.py), all on 127.0.0.1:

  click_to_ath1  POST /api/on sent to "ATH1\\r" on the port, median and worst
                 of N; beside it the same through modemswitch-request on
                 --wait (the sequencer's own steps and the request file's
                 road), each after a random pause of up to 1 s: the page's
                 share is the difference of the medians; target +20 ms.
  state_to_page  lamp-state.txt's change (its modification time) to the
                 event on an open /api/events stream, worst of 40; target
                 <= 100 ms.
  idle           CPU over a quiet spell with one stream open, and memory;
                 targets < 0.1 % and RSS <= 6 MiB.
  load           50 open streams and 200 GET /api/state a second for 10 s,
                 in two rounds: errors (target none), memory before, during
                 and after each round (flat), and how soon the server lets
                 the closed streams go.

Figures are reported, never asserted.

usage: web_bench.py <folder of modemswitchd, modemswitch-request and modemswitch-web>
                    [--count N] [--idle-seconds S]
"""

import argparse
import http.client
import json
import os
import random
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, os.path.join(HERE, "..", "pulse"))
sys.dont_write_bytecode = True
from bench_lib import CLOCK_TICK, Failure, median, run_ns, status_kb, wait_for  # noqa: E402
from pulse_bench import PtyClock  # noqa: E402


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Bench:
    def __init__(self, bin_dir):
        self.bin = bin_dir
        self.dir = tempfile.mkdtemp(prefix="bench-web-")
        with open(os.path.join(self.dir, "com i dlit.ini"), "wb") as f:
            f.write(b"[params]\r\np1=6\r\np2=0\r\n")
        os.mkdir(os.path.join(self.dir, "ports"))
        self.clock = PtyClock(os.path.join(self.dir, "ports", "com6"))
        self.port = free_port()
        env = dict(os.environ, LANG="C")
        self.daemon = subprocess.Popen([os.path.join(bin_dir, "modemswitchd"), "--folder", self.dir],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        wait_for(lambda: self.tool("status") in (0, 7), 30, "modemswitchd")
        token = subprocess.run([os.path.join(bin_dir, "modemswitch-web"), "--folder", self.dir, "--new-token"],
                               capture_output=True, text=True, check=True).stdout.strip()
        self.auth = {"Authorization": "Bearer " + token}
        self.web = subprocess.Popen([os.path.join(bin_dir, "modemswitch-web"), "--folder", self.dir, "--listen",
                                     f"127.0.0.1:{self.port}"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                    env=env)
        wait_for(lambda: self.get_state(quiet=True), 30, "modemswitch-web")

    def tool(self, *args):
        return subprocess.run([os.path.join(self.bin, "modemswitch-request"), "--folder", self.dir, *args],
                              capture_output=True).returncode

    def connection(self):
        return http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)

    def get_state(self, quiet=False, conn=None):
        c = conn or self.connection()
        try:
            c.request("GET", "/api/state", headers=self.auth)
            r = c.getresponse()
            body = r.read()
            return json.loads(body) if r.status == 200 else None
        except OSError:
            if quiet:
                return None
            raise
        finally:
            if not conn:
                c.close()

    def post(self, path):
        c = self.connection()
        try:
            c.request("POST", path, headers=self.auth)
            r = c.getresponse()
            r.read()
            return r.status
        finally:
            c.close()

    def end(self):
        for p in (self.web, self.daemon):
            if p.poll() is None:
                p.terminate()
                p.wait(10)
        self.clock.close()
        shutil.rmtree(self.dir, ignore_errors=True)


class Stream:
    """An /api/events stream read on a thread of its own; each state with the
    wall-clock time (ns) it was read."""

    def __init__(self, bench):
        self.conn = bench.connection()
        self.conn.request("GET", "/api/events", headers=bench.auth)
        self.response = self.conn.getresponse()
        if self.response.status != 200:
            raise Failure(f"stream: {self.response.status}")
        self.events = []
        self.cond = threading.Condition()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        try:
            for raw in self.response.fp:
                line = raw.decode()
                if line.startswith("data:"):
                    with self.cond:
                        self.events.append((time.time_ns(), json.loads(line[5:])))
                        self.cond.notify_all()
        except (OSError, ValueError):
            pass

    def wait(self, state, after, timeout=30):
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                for i in range(after, len(self.events)):
                    if self.events[i][1]["state"] == state:
                        return self.events[i][0], i + 1
                left = deadline - time.monotonic()
                if left <= 0:
                    raise Failure(f"no {state} on the stream")
                self.cond.wait(left)

    def close(self):
        # The reader thread holds the response's buffered file while it waits
        # in a read, and closing that file waits for it: the socket is shut
        # down first, which ends the read (and tells the server at once).
        try:
            self.conn.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.reader.join(30)
        if self.reader.is_alive():
            raise Failure("a stream's reader did not end")
        self.conn.close()


def click_to_ath1(b, count):
    web, tool = [], []
    seen = 0
    for i in range(count):
        for road in ("web", "tool"):
            # A random pause first, so that the request meets modemswitchd's
            # steps at any phase on both roads alike.
            time.sleep(random.random())
            start = time.monotonic_ns()
            if road == "web":
                status = b.post("/api/on")
                if status != 200:
                    raise Failure(f"POST /api/on: {status}")
            else:
                b.tool("on", "--wait", "10")
            ns, seen = b.clock.wait_command("ATH1", seen, 30)
            (web if road == "web" else tool).append((ns - start) / 1e6)
            b.tool("off", "--wait", "10")
            _, seen = b.clock.wait_command("ATH", seen, 30)
            seen += 1
    return web, tool


def state_to_page(b, count):
    stream = Stream(b)
    after = 0
    path = os.path.join(b.dir, "lamp-state.txt")
    delays = []
    try:
        _, after = stream.wait("off", 0)
        for i in range(count):
            want = "on" if i % 2 == 0 else "off"
            b.tool(want, "--wait", "10")
            ns, after = stream.wait(want, after)
            delays.append((ns - os.stat(path).st_mtime_ns) / 1e6)
    finally:
        stream.close()
    return delays


def idle(b, seconds):
    stream = Stream(b)
    time.sleep(1)
    pid = b.web.pid
    start_run = run_ns(pid)
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks0 = int(fields[11]) + int(fields[12])
    time.sleep(seconds)
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks1 = int(fields[11]) + int(fields[12])
    run = run_ns(pid) - start_run
    stream.close()
    return (ticks1 - ticks0) / CLOCK_TICK / seconds * 100, run / 1e6, status_kb(pid, "VmRSS") / 1024, status_kb(pid, "VmHWM") / 1024


def load(b, streams=50, rate=200, seconds=10, rounds=2):
    """Per round: answers, errors, streams that got the state, RSS during,
    the seconds until the server let the closed streams go, RSS after."""
    pid = b.web.pid
    fd_dir = f"/proc/{pid}/fd"
    before = status_kb(pid, "VmRSS") / 1024
    fds_before = len(os.listdir(fd_dir))
    results = []
    lock = threading.Lock()

    def client(share, done, errors):
        conn = b.connection()
        period = 1.0 / share
        next_at = time.monotonic()
        end = next_at + seconds
        while next_at < end:
            try:
                if b.get_state(conn=conn) is None:
                    with lock:
                        errors.append("status")
                with lock:
                    done[0] += 1
            except (OSError, http.client.HTTPException) as e:
                with lock:
                    errors.append(repr(e))
                conn.close()
                conn = b.connection()
            next_at += period
            time.sleep(max(0.0, next_at - time.monotonic()))
        conn.close()

    for _ in range(rounds):
        done, errors = [0], []
        open_streams = [Stream(b) for _ in range(streams)]
        threads = [threading.Thread(target=client, args=(rate / 4, done, errors)) for _ in range(4)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        during = status_kb(pid, "VmRSS") / 1024
        alive = sum(1 for s in open_streams if s.events)
        for s in open_streams:
            s.close()
        closed = time.monotonic()
        wait_for(lambda: len(os.listdir(fd_dir)) <= fds_before, 60, "the server to let the closed streams go")
        let_go = time.monotonic() - closed
        results.append((done[0], errors, alive, during, let_go, status_kb(pid, "VmRSS") / 1024))
    return before, results, status_kb(pid, "VmHWM") / 1024


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bin")
    parser.add_argument("--count", type=int, default=20)
    parser.add_argument("--idle-seconds", type=int, default=60)
    args = parser.parse_args()
    b = Bench(os.path.abspath(args.bin))
    try:
        web, tool = click_to_ath1(b, args.count)
        print(f"POST /api/on to ATH1: median {median(web):.0f} ms, worst {max(web):.0f} ms (of {len(web)})")
        print(f"modemswitch-request on to ATH1: median {median(tool):.0f} ms, worst {max(tool):.0f} ms")
        print(f"  the page's share: median {median(web) - median(tool):+.1f} ms (target <= +20 ms)")
        delays = state_to_page(b, 40)
        print(f"lamp-state.txt change to the open page: median {median(delays):.1f} ms, worst {max(delays):.1f} ms"
              f" of {len(delays)} (target <= 100 ms)")
        cpu, run, rss, hwm = idle(b, args.idle_seconds)
        print(f"idle over {args.idle_seconds} s, one stream open: {cpu:.3f} % (utime + stime; target < 0.1 %),"
              f" scheduler run time {run:.1f} ms; RSS {rss:.1f} MiB, peak {hwm:.1f} MiB (target <= 6 MiB)")
        before, rounds, hwm = load(b)
        print(f"load: 50 streams + 200 GET /api/state a second for 10 s, {len(rounds)} rounds; RSS {before:.1f} MiB"
              f" before, peak {hwm:.1f} MiB")
        for i, (done, errors, alive, during, let_go, after) in enumerate(rounds, 1):
            print(f"  round {i}: {done} answers, {len(errors)} errors {errors[:3]}, {alive} of 50 streams got the"
                  f" state; RSS {during:.1f} MiB during, {after:.1f} MiB after; the closed streams let go in"
                  f" {let_go:.2f} s")
    finally:
        b.end()
    return 0


if __name__ == "__main__":
    sys.exit(main())
