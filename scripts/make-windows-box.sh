#!/usr/bin/env bash
# Puts what a Windows user gets into a folder, the same for the zip and the
# setup:
#   modemswitch.exe, reboottimer.exe, modemswitch-request.exe,
#   modemswitchd.exe   stripped
#   README-ru.txt      the Russian guide, UTF-8 with a byte order mark and
#                      CR LF line ends
#   wiring-ru.png      the wiring drawing in Russian and in English,
#   wiring-en.png      rendered from docs/wiring.ru.svg and docs/wiring.svg
# and, when a third argument names it, makes the setup from that folder
# with makensis (packaging/windows/modemswitch.nsi).
#
# Usage: make-windows-box.sh <Windows build> <folder> [<setup.exe>]
#        make-windows-box.sh --setup <folder> <setup.exe>   (the setup of a
#                                                           folder made before)
# The Windows build must hold the built programs. The version is the one in
# project() of CMakeLists.txt, or $MODEMSWITCH_BOX_VERSION; the home address
# is MODEMSWITCH_HOME_URL of the Windows build's cache (empty: none).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
version=${MODEMSWITCH_BOX_VERSION:-$(sed -n 's/^project(modemswitch VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")}
[ -n "$version" ] || { echo "make-windows-box: no version" >&2; exit 1; }

make_setup() { # folder setup.exe
  mkdir -p "$(dirname "$2")"
  local out
  out=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
  makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DBOX="$1" -DOUTFILE="$out" \
    -DICON="$root/resources/ICON0.ico" "$root/packaging/windows/modemswitch.nsi"
}

if [ "$1" = --setup ]; then
  make_setup "$(cd "$2" && pwd)" "$3"
  exit 0
fi
win=$(cd "$1" && pwd)
mkdir -p "$2"
folder=$(cd "$2" && pwd)
setup=${3:-}
home=$(sed -n 's/^MODEMSWITCH_HOME_URL:[A-Z]*=//p' "$win/CMakeCache.txt" 2>/dev/null || true)

for exe in modemswitch reboottimer modemswitch-request modemswitchd; do
  # The request tool and the service are built next to modemswitch.
  built="$win/$exe/$exe.exe"
  [ -f "$built" ] || built="$win/modemswitch/$exe.exe"
  x86_64-w64-mingw32-strip -o "$folder/$exe.exe" "$built"
done

# The guide names the home address where one is set and says how the files
# are made where none is: lines marked @HOME@ are kept only in the first
# case, lines marked @NOHOME@ only in the second. UTF-8 with a byte order
# mark and CR LF line ends: every Notepad since Windows XP shows it right,
# whatever the system's code page.
if [ -n "$home" ]; then
  keep='s/^@HOME@//; /^@NOHOME@/d'
else
  keep='/^@HOME@/d; s/^@NOHOME@//'
fi
{
  printf '\xef\xbb\xbf'
  sed -e "$keep" -e "s|@HOME_URL@|$home|g; s/@VERSION@/$version/g" -e 's/$/\r/' \
    "$root/packaging/windows/README-ru.txt"
} >"$folder/README-ru.txt"

# 1230 pixels wide: the drawing's 820 at 150 %, sharp on a screen and on
# paper.
rsvg-convert --width 1230 --background-color white -o "$folder/wiring-ru.png" "$root/docs/wiring.ru.svg"
rsvg-convert --width 1230 --background-color white -o "$folder/wiring-en.png" "$root/docs/wiring.svg"

# The release's date (SOURCE_DATE_EPOCH) as every file's time, which the
# zip and the setup keep.
[ -z "${SOURCE_DATE_EPOCH:-}" ] || touch -d "@$SOURCE_DATE_EPOCH" "$folder"/*
[ -z "$setup" ] || make_setup "$folder" "$setup"
