#!/usr/bin/env bash
# Cross-builds the Win32 backend's test programs with MinGW-w64 and runs them
# under Wine in a throwaway prefix, on a private Xvfb display:
#   serial   the serial port against a pseudo-terminal behind Wine's com7
#   profile  the profile functions on the INI files next to the .exe
#   window   windows and controls, checked in-process, then a screenshot,
#            a tooltip, a click, typing and Alt+F4 from outside
#   restart  privilege on, ExitWindowsEx(2, 0), privilege off, read from the
#            relay log (Wine ends only the prefix's own session)
#   watch    the loop's WatchFile with no timer: each change of a folder
#            brings its call (file_watch_probe)
#   loop     the service loop: timers on the grid, handles, the folder's
#            notification and the stop event set by Ctrl+C
#            (service_loop_probe, interrupted by SIGINT from outside)
# Usage: run_wine_tests.sh [build-dir]   (default: build-win-tests in the tree)
# Exit codes: 0 passed, 1 failed, 77 skipped (a tool is missing).
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build-win-tests}

. "$here/wine_session.sh"
cross_build "$build" wine_test_programs
start_session "$build/wine-results"
cp "$build"/tests/wine/*.exe "$tmp/prog/"
ls -l "$tmp"/prog/*.exe | awk '{print "  " $5 " bytes  " $NF}' | sed "s|$tmp/prog/||"

section serial
python3 "$here/serial_pty_check.py" "$wine" "$tmp/prog/serial_probe.exe" | tee "$results/serial.txt"
verdict serial "${PIPESTATUS[0]}"

section profile
# Started from another folder: the files still go next to the .exe.
# The programs write text files with CR LF line ends; the checks want LF.
(cd "$tmp" && "$wine" "$tmp/prog/profile_probe.exe") 2>&1 | tr -d '\r' >"$results/profile_cases.txt"
status=${PIPESTATUS[0]}
grep -E '^(case|program folder|[0-9]+ of)' "$results/profile_cases.txt"
grep -qxF "program folder Z:$(printf '%s' "$tmp/prog/" | tr / '\\')" "$results/profile_cases.txt" ||
  { echo "FAIL the program folder is not the folder of the .exe"; status=1; }
verdict profile $status

section window
"$wine" "$tmp/prog/window_smoke.exe" --show >"$results/window.raw" 2>&1 &
window_pid=$!
# How often window_smoke has printed the line $1 so far.
window_said() {
  tr -d '\r' <"$results/window.raw" >"$results/window.txt"
  grep -cxF "$1" "$results/window.txt"
}
# Waits up to $2 seconds for window_smoke to print the line $1 ($3 times in
# all; once by default).
window_says() {
  local end=$((SECONDS + $2))
  until [ "$(window_said "$1")" -ge "${3:-1}" ]; do
    [ "$SECONDS" -ge "$end" ] && { echo "no \"$1\" within $2 s"; return 1; }
    sleep 0.1
  done
}
status=0
if window_says ready 20; then
  centre() { awk -v n="$1" '$1 == "centre" && $2 == n {print $3, $4}' "$results/window.txt"; }
  if command -v xdotool >/dev/null; then
    # Mapped on the display, for the screenshot and the pointer.
    timeout 20 xdotool search --sync --onlyvisible --name '^Проверка окна: tarvik-компьютер$' >/dev/null ||
      echo "the window is not mapped within 20 s"
    command -v import >/dev/null && import -window root "$results/window.png"
    xdotool mousemove $(centre label)
    window_says "tooltip shown" 10 && command -v import >/dev/null && import -window root "$results/window_tooltip.png"
    xdotool mousemove $(centre switch) click 1
    window_says "clicked Включить" 10
    focused=$(window_said "focus duration")
    xdotool mousemove $(centre duration) click 1
    window_says "focus duration" 10 $((focused + 1))
    xdotool type --delay 50 42
    window_says "changed 42" 10
    xdotool key alt+F4
  else
    command -v import >/dev/null && import -window root "$results/window.png"
    echo "xdotool not found: no clicks or typing from outside"
    kill "$window_pid"
  fi
fi
for _ in $(seq 1 100); do kill -0 "$window_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$window_pid" 2>/dev/null && { kill "$window_pid"; status=1; }
wait "$window_pid" || status=1
tr -d '\r' <"$results/window.raw" >"$results/window.txt" && rm -f "$results/window.raw"
grep -vE '^(ok|centre|ready)' "$results/window.txt"
echo "$(grep -c '^ok' "$results/window.txt") checks passed in the process"
if command -v xdotool >/dev/null; then
  for line in "tooltip shown" "clicked Включить" "changed 4" "changed 42" "close requested"; do
    grep -qx "$line" "$results/window.txt" && echo "ok from outside: $line" || { echo "FAIL from outside: $line"; status=1; }
  done
fi
[ -f "$results/window.png" ] && echo "screenshots: $results/window.png $results/window_tooltip.png"
verdict window $status

section restart
# Wine's ExitWindowsEx ends the session of this throwaway prefix only.
WINEDEBUG=+relay "$wine" "$tmp/prog/restart_probe.exe" 2>&1 >"$results/restart.raw" |
  grep -aE 'Call (advapi32\.(OpenProcessToken|LookupPrivilegeValueA|AdjustTokenPrivileges)|user32\.ExitWindowsEx)\(' \
    >"$results/restart_relay.log"
tr -d '\r' <"$results/restart.raw" >"$results/restart.txt" && rm -f "$results/restart.raw"
cat "$results/restart.txt"
status=0
[ "$(cat "$results/restart.txt")" = "$(printf 'unknown right refused\nright on ok\nright off ok')" ] || status=1
python3 "$here/relay_check.py" "$results/restart_relay.log" || status=1
"$wineserver" -w
verdict restart $status

section watch
(cd "$tmp" && "$wine" "$tmp/prog/file_watch_probe.exe") 2>/dev/null | tr -d '\r' | tee "$results/watch.txt"
verdict watch "${PIPESTATUS[0]}"

section loop
python3 "$here/interrupt_run.py" "$wine" "$tmp/prog/service_loop_probe.exe" | tee "$results/loop.txt"
verdict loop "${PIPESTATUS[0]}"

finish
