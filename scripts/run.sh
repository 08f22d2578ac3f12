#!/usr/bin/env bash
# Builds modemswitch and runs it with the virtual modem on COM 6, so that
# the whole program can be tried without a modem: the virtual modem prints
# every command it receives and whether the lamp is on or off.
#
# With a real modem, stop here and see README.md ("Using a real modem").
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs" --target modemswitch virtual-modem

program=build/modemswitch/modemswitch
folder=$(dirname "$program")
# A first start finds COM 6 and a 5 s pulse filled in.
if [ ! -e "$folder/com i dlit.ini" ]; then
  printf '[params]\r\np1=6\r\np2=5\r\n' > "$folder/com i dlit.ini"
fi

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT INT TERM

if [ -z "${DISPLAY:-}" ]; then
  echo "run: no display here; starting a virtual one (Xvfb). On a desktop the window simply opens."
  Xvfb :57 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  export DISPLAY=:57
  sleep 1
fi

build/tools/virtual-modem/virtual-modem --port 6 --program "$program" &
pids+=($!)
sleep 0.5
echo "run: modemswitch is starting; press \"Включить\" and watch the virtual modem's lines here."
"$program"
