#!/usr/bin/env bash
# Cross-builds the two Windows programs, modemswitch.exe and reboottimer.exe,
# and the request tool modemswitch-request.exe,
# with MinGW-w64 (Debian: g++-mingw-w64-x86-64, binutils-mingw-w64-x86-64)
# into build-win/, and prints where they are and how big. Each .exe has the
# C and C++ runtime linked in and needs no other file to run on Windows.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DBUILD_TESTING=OFF
cmake --build build-win -j2

echo
for exe in build-win/modemswitch/modemswitch.exe build-win/modemswitch/modemswitch-request.exe \
           build-win/reboottimer/reboottimer.exe; do
  printf '%s  %s bytes\n' "$(pwd)/$exe" "$(stat -c %s "$exe")"
done
echo "(with debugging information; scripts/release.sh makes the release zip with stripped copies)"
