#!/usr/bin/env python3
"""Checks the calls restart_probe.exe made, from Wine's relay log (only the
lines of the calls named below are kept): for an unknown right the lookup
fails and nothing is adjusted; then the shutdown right is enabled, the
restart asked for with flags 2 and reason 0, and the right disabled again.

    relay_check.py <filtered relay log>
"""
import re
import sys

lines = open(sys.argv[1], encoding="latin-1").read().splitlines()
calls = [l for l in lines if ":Call " in l]
# The probe's thread is the one that looked up the unknown right.
thread = next((l.split(":")[0] for l in calls if '"SeNoSuchPrivilege"' in l), None)
if thread is None:
    print("FAIL the probe's calls are not in the relay log")
    sys.exit(1)
mine = [re.sub(r"^\w+:Call ", "", l) for l in calls if l.startswith(thread + ":")]


def kind(call):
    if call.startswith("advapi32.OpenProcessToken(ffffffffffffffff,00000028,"):
        return "open token"
    if call.startswith("advapi32.LookupPrivilegeValueA(00000000,"):
        return "lookup " + re.search(r'"([^"]*)"', call).group(1)
    m = re.match(r"advapi32\.AdjustTokenPrivileges\(\w+,(\w+),\w+,(\w+),\w+,\w+\)", call)
    if m:
        return "adjust disableAll=%d bufferLength=%d" % (int(m.group(1), 16), int(m.group(2), 16))
    if call.startswith("user32.ExitWindowsEx("):
        return "restart " + call[len("user32.ExitWindowsEx"):].split(" ")[0]
    return None


got = [k for k in (kind(c) for c in mine) if k]
want = [
    "open token", "lookup SeNoSuchPrivilege",
    "open token", "lookup SeShutdownPrivilege", "adjust disableAll=0 bufferLength=16",
    "restart (00000002,00000000)",
    "open token", "lookup SeShutdownPrivilege", "adjust disableAll=0 bufferLength=16",
]
ok = got == want
print(("ok" if ok else "FAIL") + " enable, ExitWindowsEx(00000002,00000000), disable, in this order")
for k in got:
    print("  " + k)
sys.exit(0 if ok else 1)
