#!/usr/bin/env python3
"""Takes the guide's screenshots of modemswitch from the running program,
under the end-to-end tests' own Xvfb and window manager (openbox), with the
virtual modem on a pseudo-terminal as COM3:

  modemswitch-main.png        the main window, switched off
  modemswitch-on.png          the same window after "Включить"
  modemswitch-port-error.png  the red line after a port that cannot be opened
  modemswitch-about.png       the About window

Each picture is the window with the frame the window manager gives it. It is
taken once the window has stopped changing, so a late repaint never ends up
in it; the files carry no time stamps, so an unchanged window gives an
unchanged file.

usage: make_screenshots.py <modemswitch> <virtual-modem> <output folder>
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from e2e_lib import Display, Failure, Modem, Program, WindowManager, click, find_managed, frame_rect, wait_for  # noqa: E402

MAIN_TITLE = "tarvik"
ABOUT_TITLE = "О программе"
# Centres of the controls in the main window's client area.
SWITCH = (370 + 60, 210 + 25)
ABOUT = (10 + 80, 210 + 25)
# The red error line's area in the client area, and what counts as red.
STATUS = (10, 140, 589, 54)
PORT = 3
SETTLE_SECONDS = 10


def grab(rect):
    """The screen's pixels inside rect, as raw RGB bytes."""
    x, y, w, h = rect
    r = subprocess.run(["import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-depth", "8", "rgb:-"],
                       capture_output=True, check=True, timeout=30)
    return r.stdout


def settled(window, unlike=None):
    """Waits until the window with its frame looks the same in two grabs in a
    row (and, when given, differs from unlike); returns its rectangle."""
    last = {"rect": None, "pixels": None}

    def still():
        rect = frame_rect(window)
        pixels = grab(rect)
        same = rect == last["rect"] and pixels == last["pixels"]
        last.update(rect=rect, pixels=pixels)
        return rect if same and pixels != unlike else None

    return wait_for(still, SETTLE_SECONDS, "the window to settle", step=0.3)


def save(window, rect, path):
    """Writes the framed window as a PNG without time stamps or other
    varying chunks."""
    x, y, w, h = rect
    subprocess.run(["import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-strip",
                    "-define", "png:exclude-chunk=date,time", path], check=True, timeout=30)
    print(f"make_screenshots: {path} ({w}x{h})", flush=True)


def red_pixels(window):
    """How many pixels of the error line's area are red."""
    x, y, w, h = STATUS
    r = subprocess.run(["import", "-window", window, "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-depth", "8", "rgb:-"],
                       capture_output=True, check=True, timeout=30)
    data = r.stdout
    return sum(1 for i in range(0, len(data) - 2, 3) if data[i] > 200 and data[i + 1] < 80 and data[i + 2] < 80)


def settings(port, duration):
    return {"com i dlit.ini": f"[params]\r\np1={port}\r\np2={duration}\r\n".encode()}


def main_window_off_on_and_about(binary, modem_tool, out):
    program = Program(binary, settings(PORT, 0))
    modem = Modem(modem_tool, program.path, PORT)
    try:
        program.start()
        window = find_managed(MAIN_TITLE)
        off_rect = settled(window)
        off = grab(off_rect)
        save(window, off_rect, os.path.join(out, "modemswitch-main.png"))

        click(window, *SWITCH)
        wait_for(lambda: any(c[1] == "ATH1" for c in modem.commands()), 10, "ATH1 at the virtual modem")
        wait_for(lambda: b"lamp=on" in (program.file("lamp-state.txt") or b""), 10, "the lamp state on")
        save(window, settled(window, unlike=off), os.path.join(out, "modemswitch-on.png"))

        click(window, *ABOUT)
        about = find_managed(ABOUT_TITLE)
        save(about, settled(about), os.path.join(out, "modemswitch-about.png"))
    finally:
        program.cleanup()
        modem.close()


def port_error(binary, out):
    # COM5 is a link to a device that is not there: an unplugged adapter.
    program = Program(binary, settings(5, 0))
    try:
        os.makedirs(os.path.join(program.dir, "ports"))
        os.symlink(os.path.join(program.dir, "unplugged"), os.path.join(program.dir, "ports", "com5"))
        program.start()
        window = find_managed(MAIN_TITLE)
        before = grab(settled(window))
        click(window, *SWITCH)
        wait_for(lambda: red_pixels(window) > 200, 10, "the red error line")
        save(window, settled(window, unlike=before), os.path.join(out, "modemswitch-port-error.png"))
    finally:
        program.cleanup()


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    binary, modem_tool, out = sys.argv[1:4]
    os.makedirs(out, exist_ok=True)
    display = Display()
    wm = WindowManager()
    try:
        main_window_off_on_and_about(binary, modem_tool, out)
        port_error(binary, out)
    except Failure as e:
        print(f"make_screenshots: {e}", file=sys.stderr)
        return 1
    finally:
        wm.close()
        display.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
