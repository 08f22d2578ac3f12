#!/usr/bin/env bash
# Builds everything and runs every test:
#  1. the plain build: unit and scheme tests on the simulated platform, the
#     real serial port on a pseudo-terminal, the restart against a mock login
#     manager on a private bus, end-to-end runs under Xvfb, the Windows build
#     under Wine, the long runs on the virtual clock, the programs without a
#     window cross-built for arm64 and armhf and run under qemu-user; the
#     release files (Debian packages for amd64, arm64 and armhf, Windows zip
#     and setup)
#     and their checks;
#  2. the same tests again in a build with AddressSanitizer and
#     UndefinedBehaviorSanitizer (all but the Windows and the cross builds,
#     which are not sanitized, and the long runs);
#  3. each fuzzer for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
status=0

# Each section's wall-clock time, summed up at the end: where the time goes.
started=$(date +%s)
section_start=$started
section_name=""
timings=()
section() {
  local now
  now=$(date +%s)
  [ -z "$section_name" ] || timings+=("$(printf '%6d s  %s' $((now - section_start)) "$section_name")")
  section_start=$now
  section_name=$*
  printf '\n==== %s\n' "$*"
}

section "plain build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"

section "tests"
(cd build && ctest --output-on-failure -j"$jobs" --timeout 900) || status=1

section "release files"
# The Debian packages (a build of their own in build-deb/; for arm64 and
# armhf the cross builds that the qemu-user runs above have tested) and the
# Windows zip, made from the very .exe files the Wine runs above have tested;
# then lintian, the validators, the package contents, the packaged
# modemswitch end to end and the zip's version information and manifest.
win_build=build/tests/wine/cross
[ -f "$win_build/CMakeCache.txt" ] || win_build=build-win
if MODEMSWITCH_WIN_BUILD=$win_build MODEMSWITCH_CROSS_BUILDS=build/tests/cross bash scripts/release.sh; then
  bash tests/release/check_release.sh build || status=1
else
  echo "scripts/release.sh failed"
  status=1
fi

section "sanitizer build (address, undefined)"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON >/dev/null
cmake --build build-asan -j"$jobs"

section "tests under the sanitizers"
export ASAN_OPTIONS="abort_on_error=0:detect_stack_use_after_return=1:strict_string_checks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
(cd build-asan && ctest --output-on-failure -j"$jobs" --timeout 900 -LE 'wine|long|soak|cross') || status=1

if [ -x scripts/fuzz.sh ]; then
  section "fuzzing"
  bash scripts/fuzz.sh "${FUZZ_SECONDS:-30}" || status=1
fi

section "done"
for line in "${timings[@]}"; do echo "$line"; done
printf '%6d s  in all\n' $(( $(date +%s) - started ))
if [ "$status" -ne 0 ]; then
  echo "some tests failed"
fi
exit "$status"
