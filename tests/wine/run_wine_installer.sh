#!/usr/bin/env bash
# Cross-builds the Windows programs, makes the setup from them as the
# release does (scripts/make-windows-box.sh), and an older one (version
# 1.0.0, every program with a few bytes more), and runs them under Wine in a
# throwaway prefix on a private Xvfb display (installer_check.py): a
# refused folder, a silent install, an upgrade, the installed program
# switching with a pseudo-terminal behind com6, a silent uninstall, the
# Russian names of the shortcuts.
# Usage: run_wine_installer.sh [build-dir]   (default: build-win-tests)
# Exit codes: 0 passed, 1 failed, 77 skipped (a tool is missing).
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build-win-tests}

for tool in makensis rsvg-convert xdotool; do command -v $tool >/dev/null || { echo "SKIP: $tool not found"; exit 77; }; done
. "$here/wine_session.sh"
cross_build "$build" wine_program_tests
# A home of its own: Wine links the prefix's desktop to the home's.
home=$(mktemp -d /tmp/wine-installer-home.XXXXXX)
export HOME=$home
start_session "$build/wine-installer"
# The check makes Program Files immutable for a while; whatever ends it,
# the prefix must be removable afterwards.
trap 'chattr -i "$WINEPREFIX/drive_c/Program Files" 2>/dev/null; end_session; rm -rf "$home"' EXIT
"$wineserver" -p >/dev/null 2>&1

bash "$root/scripts/make-windows-box.sh" "$build" "$tmp/box" "$tmp/setup/new-setup.exe" || exit 1
cp -r "$tmp/box" "$tmp/old"
for exe in "$tmp"/old/*.exe; do printf 'older build' >>"$exe"; done
MODEMSWITCH_BOX_VERSION=1.0.0 bash "$root/scripts/make-windows-box.sh" --setup "$tmp/old" "$tmp/setup/old-setup.exe" ||
  exit 1
cp "$build/tests/wine/window_probe.exe" "$tmp/prog/"

# The locale of the Russian pages, made here (LOCPATH), so that the machine
# needs none installed.
mkdir -p "$tmp/locales"
localedef -i ru_RU -f UTF-8 "$tmp/locales/ru_RU.UTF-8" >/dev/null 2>&1 || echo "cannot make the locale ru_RU.UTF-8"

version=$(sed -n 's/^project(modemswitch VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
section installer
python3 "$here/installer_check.py" "$wine" "$tmp/prog" "$results" "$tmp/setup/new-setup.exe" \
  "$tmp/setup/old-setup.exe" "$tmp/box" "$tmp/locales" "$version" | tee "$results/installer.txt"
verdict installer "${PIPESTATUS[0]}"
finish
