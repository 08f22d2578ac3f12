#!/usr/bin/env python3
"""Runs a Windows program under Wine, passes its standard output on, and
sends SIGINT to the wine process (Wine hands it on as Ctrl+C) each time the
program prints the line "waiting for Ctrl+C". Ends with the program's exit
code, or 1 when it has not ended within the deadline.

    interrupt_run.py <wine> <program.exe> [argument...]
"""
import signal
import subprocess
import sys
import threading

DEADLINE = 120

proc = subprocess.Popen(sys.argv[1:], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
timer = threading.Timer(DEADLINE, proc.kill)
timer.start()
for raw in proc.stdout:
    line = raw.decode(errors="replace").rstrip("\r\n")
    print(line, flush=True)
    if line == "waiting for Ctrl+C":
        proc.send_signal(signal.SIGINT)
code = proc.wait()
timer.cancel()
if code < 0:
    print(f"FAIL not ended within {DEADLINE} s")
    sys.exit(1)
sys.exit(code)
