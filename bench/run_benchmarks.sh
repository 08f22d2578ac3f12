#!/usr/bin/env bash
# Benchmarks of the Linux modemswitch: start to first paint and peak memory
# against a bare FLTK window, idle CPU with the request polling running, and
# the length of the switching pulse on a pseudo-terminal. Builds what it
# needs, runs everything under an Xvfb of its own and prints the figures with
# their targets. Figures are reported, not asserted: exits 0 when it could run.
#
# usage: bench/run_benchmarks.sh [--quick] [--startup-only]
#   --quick   5 starts instead of 20, 10 s of idle instead of 60, no 30 s pulse
#   --startup-only  only the start-up and memory figures
#   BUILD_DIR the main build folder (default: build)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
quick=()
for arg in "$@"; do
  case $arg in
    --quick) quick+=(--quick) ;;
    --startup-only) quick+=(--startup-only) ;;
    -h|--help) sed -n '2,11p' "$0"; exit 0 ;;
    *) echo "unknown option $arg" >&2; exit 2 ;;
  esac
done

for tool in cmake Xvfb python3 fltk-config; do
  command -v "$tool" >/dev/null || { echo "run_benchmarks: $tool is needed" >&2; exit 1; }
done

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target modemswitch -j2 >/dev/null
# The bare window is a project of its own, built beside the main build.
cmake -S "$root/bench/startup" -B "$build/bench-startup" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build/bench-startup" -j2 >/dev/null

PYTHONDONTWRITEBYTECODE=1 exec python3 "$root/bench/run_benchmarks.py" --modemswitch "$build/modemswitch/modemswitch" \
  --bare "$build/bench-startup/bare_window" "${quick[@]}"
