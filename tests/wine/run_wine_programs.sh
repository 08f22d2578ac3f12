#!/usr/bin/env bash
# Cross-builds modemswitch.exe and reboottimer.exe with MinGW-w64 and runs
# them end to end under Wine in a throwaway prefix, on a private Xvfb
# display, in the machine's own locale, driven from outside with xdotool:
#   switching  one click on "Включить": ATH1\r, then ATH\r after the pulse,
#              on a pseudo-terminal behind com6; the button's caption
#   files      a request in vr.ini switches and its key is deleted; typing in
#              the edit boxes rewrites "com i dlit.ini"
#   about      the About window: the diagram, the owner's icon, hiding
#              (screenshots of both windows are kept with the results)
#   info       "/ih" shows only the message box and exits 0; other first
#              arguments start the program
#   close      closing during a pulse ends with exit code 0, the modem gets
#              nothing more
#   restart    reboottimer.exe with the relay log on: ExitWindowsEx(2, 0)
#              3 s after the window is shown, none when closed at 2 s, one
#              per click
#   request    modemswitch-request.exe next to modemswitch.exe: requests
#              with --wait switch on and off and end with 0; without
#              modemswitch.exe a time-out (6) that leaves no request; tools
#              started together write one request; eight tools started
#              together, WINE_CROWD_ROUNDS rounds (default 3), each round
#              one request and every tool ending 0
#   startup    start-to-window times, reported only
#   console    modemswitchd.exe in a console: switching through
#              modemswitch-request.exe, the state file, the window program
#              refused on its folder, and Ctrl+C as the planned stop
#   service    modemswitchd.exe as a Windows service: installed, switching
#              through modemswitch-request.exe, stopped and started with
#              net, removed; installed and removed twice
#   folder     the programs in a folder named in Cyrillic, under an English
#              (code page 1252) and a Russian (1251) locale each: settings
#              read at the start and kept, a request in vr.ini switches and
#              its key is deleted, modemswitch-request.exe --wait ends 0
# Usage: run_wine_programs.sh [build-dir [section...]]
#   (default: build-win-tests, every section)
# Exit codes: 0 passed, 1 failed, 77 skipped (a tool is missing).
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build-win-tests}
shift $(($# > 0 ? 1 : 0))
sections=${*:-switching files about info close restart request startup folder console service}

for tool in xdotool import convert; do command -v $tool >/dev/null || { echo "SKIP: $tool not found"; exit 77; }; done
. "$here/wine_session.sh"
cross_build "$build" wine_program_tests
# The relay log keeps only the calls the restart checks read.
start_session "$build/wine-programs" \
  'HKCU\Software\Wine\Debug' RelayInclude 'advapi32.AdjustTokenPrivileges;user32.ExitWindowsEx;user32.ShowWindow'
cp "$build/modemswitch/modemswitch.exe" "$build/modemswitch/modemswitch-request.exe" "$build/modemswitch/modemswitchd.exe" \
  "$build/reboottimer/reboottimer.exe" "$build/tests/wine/window_probe.exe" \
  "$tmp/prog/"
ls -l "$tmp"/prog/*.exe | awk '{print "  " $5 " bytes  " $NF}' | sed "s|$tmp/prog/||"
# One wineserver for the whole run, so that each start is a quick one.
"$wineserver" -p >/dev/null 2>&1

# The locales Wine takes its code pages from, made here (LOCPATH), so that
# the machine needs none installed.
make_locale() { # name (e.g. ru_RU)
  [ -d "$tmp/locales/$1.UTF-8" ] && return 0
  mkdir -p "$tmp/locales"
  localedef -i "$1" -f UTF-8 "$tmp/locales/$1.UTF-8" >/dev/null 2>&1 ||
    { echo "FAIL cannot make the locale $1.UTF-8 (localedef, package locales)"; return 1; }
}

for name in $sections; do
  if [ "$name" = folder ]; then
    # A folder name no ANSI code page but 1251 can write, with a space.
    folder="$tmp/Программы модема"
    mkdir -p "$folder"
    cp "$tmp"/prog/*.exe "$folder/"
    for locale in en_US ru_RU; do
      section "folder $locale"
      status=0
      make_locale $locale || status=1
      [ $status -eq 0 ] && { LOCPATH="$tmp/locales" LANG=$locale.UTF-8 LC_ALL= \
        python3 "$here/programs_check.py" "$wine" "$folder" "$results" folder | tee "$results/folder-$locale.txt"
        status=${PIPESTATUS[0]}; }
      verdict "folder-$locale" $status
    done
    continue
  fi
  section $name
  python3 "$here/programs_check.py" "$wine" "$tmp/prog" "$results" $name | tee "$results/$name.txt"
  verdict $name "${PIPESTATUS[0]}"
done
finish
