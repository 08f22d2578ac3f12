#!/usr/bin/env python3
"""pty_clock: a pseudo-terminal that notes when each command line arrives.

usage: pty_clock.py LINK

Opens a pseudo-terminal, links LINK to its device (ports/comN next to a
program makes it that program's COM port N), prints "ready" and then, for
every line ended by CR, "<CLOCK_MONOTONIC in ns> <line>", the time taken as
the bytes became readable. Nothing is answered. Runs until SIGTERM or SIGINT,
then removes the link. When allowed, it runs at real-time priority so that
its own wake-ups stay out of the measurements."""

import os
import select
import signal
import sys
import time
import tty


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    link = sys.argv[1]
    master, slave = os.openpty()  # the slave stays open: the port may be closed and opened again
    tty.setraw(slave)
    device = os.ttyname(slave)
    if os.path.lexists(link):
        os.unlink(link)
    os.symlink(device, link)
    stop = []
    signal.signal(signal.SIGTERM, lambda *_: stop.append(1))
    signal.signal(signal.SIGINT, lambda *_: stop.append(1))
    try:
        os.sched_setscheduler(0, os.SCHED_FIFO, os.sched_param(10))
    except (PermissionError, OSError, AttributeError):
        pass
    print("ready", flush=True)
    line = b""
    poller = select.poll()
    poller.register(master, select.POLLIN)
    try:
        while not stop:
            try:
                events = poller.poll(200)
            except InterruptedError:
                continue
            if not events:
                continue
            now = time.monotonic_ns()
            try:
                data = os.read(master, 4096)
            except OSError:
                time.sleep(0.01)
                continue
            for byte in data:
                if byte == 0x0D:
                    print(now, line.decode("latin-1").replace(" ", "\\x20"), flush=True)
                    line = b""
                elif byte != 0x0A and len(line) < 256:
                    line += bytes([byte])
    finally:
        try:
            if os.readlink(link) == device:
                os.unlink(link)
        except OSError:
            pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
