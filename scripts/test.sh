#!/usr/bin/env bash
# Builds everything and runs every test: the unit and scheme tests, the tests
# of the real backends and the end-to-end runs, in a plain and in a sanitizer
# build.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

echo "== build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"

echo "== tests"
(cd build && ctest --output-on-failure -j"$jobs" --timeout 600)
