#!/usr/bin/env bash
# Cross-builds modemswitch.exe and lamp_state_probe.exe with MinGW-w64 and
# checks the lamp state file under Wine in a throwaway prefix on a private
# Xvfb display: running and off after the start, on after a request, not
# running once modemswitch.exe is killed; modemswitch-request.exe's verbs
# on, off and status next to it (lamp_state_check.py).
# Usage: run_wine_lamp_state.sh [build-dir]   (default: build-win-tests)
# Exit codes: 0 passed, 1 failed, 77 skipped (a tool is missing).
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build-win-tests}

. "$here/wine_session.sh"
cross_build "$build" modemswitch modemswitch-request lamp_state_probe
start_session "$build/wine-lamp-state"
cp "$build/modemswitch/modemswitch.exe" "$build/modemswitch/modemswitch-request.exe" \
   "$build/tests/wine/lamp_state_probe.exe" "$tmp/prog/"
"$wineserver" -p >/dev/null 2>&1

section lamp_state
python3 "$here/lamp_state_check.py" "$wine" "$tmp/prog" | tee "$results/lamp_state.txt"
verdict lamp_state "${PIPESTATUS[0]}"
finish
