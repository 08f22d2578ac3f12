#!/usr/bin/env bash
# Makes the guide's screenshots of modemswitch (README.md, README.ru.md) from
# the running program: docs/modemswitch-main.png, modemswitch-on.png,
# modemswitch-port-error.png and modemswitch-about.png (and the web page,
# docs/web-phone.png, at the end). The program runs
# under the end-to-end tests' own Xvfb and window manager (openbox), with the
# virtual modem on a pseudo-terminal as COM3 (scripts/make_screenshots.py).
# Builds what it needs in build/. Needs Xvfb, openbox, xdotool and
# ImageMagick, which scripts/setup.sh installs.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

for tool in Xvfb openbox xdotool import xprop xwininfo; do
  command -v "$tool" >/dev/null || { echo "make-screenshots: $tool missing (run scripts/setup.sh)" >&2; exit 1; }
done

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs" --target modemswitch virtual-modem

python3 scripts/make_screenshots.py build/modemswitch/modemswitch build/tools/virtual-modem/virtual-modem docs

# The page for the phone (docs/web-phone.png): a real headless Chromium at
# 390 x 844 in Russian, on modemswitch-web with modemswitchd and the virtual
# modem behind it, the lamp switched on (tests/e2e/web_browser_e2e.py).
if command -v chromium >/dev/null && command -v chromedriver >/dev/null; then
  cmake --build build -j"$jobs" --target modemswitch-web modemswitchd modemswitch-request
  /usr/bin/python3 tests/e2e/web_browser_e2e.py --bin build/modemswitch --modem build/tools/virtual-modem/virtual-modem \
    --chromium "$(command -v chromium)" --chromedriver "$(command -v chromedriver)" --screenshot docs/web-phone.png
else
  echo "make-screenshots: chromium or chromedriver missing: no docs/web-phone.png (run scripts/setup.sh)" >&2
fi
