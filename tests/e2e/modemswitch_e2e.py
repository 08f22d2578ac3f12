#!/usr/bin/env python3
"""End-to-end runs of the shipped modemswitch binary under Xvfb, driven by
xdotool, with the virtual modem on a pseudo-terminal linked as COM 6.

usage: modemswitch_e2e.py <modemswitch> <virtual-modem> <close-request> [screenshot folder]
"""

import os
import sys
import time

from e2e_lib import (fixture_test, windows_named, Display, Failure, Modem, Program, check, click, find_window, region_pixels, run_tests,
                     screenshot, wait_for, wait_painted, xdotool)

MODEMSWITCH, MODEM, CLOSE_REQUEST = sys.argv[1:4]
SHOTS = sys.argv[4] if len(sys.argv) > 4 else None
if SHOTS:
    os.makedirs(SHOTS, exist_ok=True)

# Centres of the controls in the main window's client area.
SWITCH = (370 + 60, 210 + 25)
RESET = (220 + 57, 210 + 25)
ABOUT = (10 + 80, 210 + 25)
PORT_EDIT = (400 + 27, 30 + 15)
STATUS = (10, 140, 589, 54)
LAMP = (542, 232)


def red_in_status(window):
    return sum(1 for r, g, b in region_pixels(window, *STATUS) if r > 200 and g < 80 and b < 80)


def lamp_lit(window):
    r, g, b = region_pixels(window, *LAMP, 1, 1)[0]
    return r > 200 and g < 100 and b < 100


def settings(port, duration):
    return {"com i dlit.ini": f"[params]\r\np1={port}\r\np2={duration}\r\n".encode()}


class Session:
    """modemswitch in its own folder, with the virtual modem on COM 6."""

    def __init__(self, files):
        self.program = Program(MODEMSWITCH, files)
        self.modem = Modem(MODEM, self.program.path, 6)
        self.program.start()
        self.window = find_window("tarvik")
        wait_painted(self.window)

    def close_window(self):
        os.system(f"{CLOSE_REQUEST} {self.window}")
        return self.program.proc.wait(10)

    def end(self):
        self.program.cleanup()
        self.modem.close()


def session_test(files):
    return fixture_test(lambda: Session(files))


@session_test(settings(6, 2))
def road_of_one_switching(s):
    click(s.window, *SWITCH)
    clicked = time.monotonic() - s.modem.started
    cmds = wait_for(lambda: [c for c in s.modem.commands() if c[1] == "ATH"] and s.modem.commands(), 10,
                    "ATH after ATH1")
    on = [c for c in cmds if c[1] == "ATH1"]
    off = [c for c in cmds if c[1] == "ATH"]
    check(len(on) == 1 and len(off) == 1, f"one ATH1 and one ATH: {cmds}")
    check("off-hook: lamp ON" in on[0][2] and "on-hook: lamp OFF" in off[0][2], "line states")
    delay = on[0][0] - clicked
    check(0.1 <= delay <= 0.6, f"ATH1 about 0.2 s after the click (was {delay:.3f} s)")
    pulse = off[0][0] - on[0][0]
    check(abs(pulse - 1.5) <= 0.15, f"off-hook for about 1.5 s (was {pulse:.3f} s)")


@session_test({})
def typing_a_port_number_rewrites_the_settings_file(s):
    click(s.window, *PORT_EDIT)
    xdotool("type", "--delay", "50", "7")
    wait_for(lambda: s.program.file("com i dlit.ini") == b"[params]\r\np1=7\r\n", 5, "p1=7 in com i dlit.ini")
    xdotool("key", "BackSpace")
    wait_for(lambda: s.program.file("com i dlit.ini") == b"[params]\r\np1=\r\n", 5, "an empty p1")


@session_test(settings(6, 0))
def a_request_switches_and_is_deleted(s):
    s.program.write("vr.ini", b"[znah]\r\np1=1\r\n")
    wait_for(lambda: any(c[1] == "ATH1" for c in s.modem.commands()), 3, "ATH1 after the request")
    wait_for(lambda: s.program.file("vr.ini") == b"[znah]\r\n", 3, "the request deleted")
    time.sleep(2.5)
    cmds = [c[1] for c in s.modem.commands()]
    check(cmds == ["ATH1"], f"one request, one switching: {cmds}")


def utf16(text):
    """A file as Windows PowerShell 5's Out-File and ">" write it: the UTF-16LE mark FF FE, then UTF-16LE."""
    return b"\xff\xfe" + text.encode("utf-16-le")


@session_test(settings(6, 0))
def a_utf16_request_from_powershell_switches_and_stays_utf16(s):
    s.program.write("vr.ini", utf16("[znah]\r\np1=1\r\n"))
    wait_for(lambda: any(c[1] == "ATH1" for c in s.modem.commands()), 3, "ATH1 after the UTF-16 request")
    wait_for(lambda: s.program.file("vr.ini") == utf16("[znah]\r\n"), 3, "the request deleted, the file still UTF-16LE")
    time.sleep(2.5)
    cmds = [c[1] for c in s.modem.commands()]
    check(cmds == ["ATH1"], f"one request, one switching: {cmds}")


@session_test({"com i dlit.ini": utf16("; Порт модема\r\n[params]\r\np1=6\r\np2=2\r\n")})
def a_utf16_settings_file_is_read_and_kept_utf16(s):
    click(s.window, *SWITCH)  # port 6 from the UTF-16 file: the virtual modem hears it
    wait_for(lambda: [c for c in s.modem.commands() if c[1] == "ATH"], 10, "ATH1 and ATH on COM 6")
    click(s.window, *PORT_EDIT)
    xdotool("key", "End")
    xdotool("type", "--delay", "50", "7")
    wait_for(lambda: s.program.file("com i dlit.ini") == utf16("; Порт модема\r\n[params]\r\np1=67\r\np2=2\r\n"), 5,
             "p1=67 written as UTF-16LE, the comment kept")


@session_test(settings(99, 5))
def a_bad_port_turns_the_status_line_red(s):
    before = region_pixels(s.window, *STATUS)
    check(not any(r > 200 and g < 80 and b < 80 for r, g, b in before), "no red before")
    click(s.window, *SWITCH)
    wait_for(lambda: red_in_status(s.window) > 200, 10, "red text in the status line")
    red = red_in_status(s.window)
    check(red > 200, f"red text in the status line ({red} red pixels)")
    check(s.modem.commands() == [], "nothing reached the modem")
    if SHOTS:
        screenshot(s.window, os.path.join(SHOTS, "modemswitch-port-error.png"))
    click(s.window, *RESET)
    wait_for(lambda: red_in_status(s.window) == 0, 10, "Сброс to empty the status line")
    cleared = region_pixels(s.window, *STATUS)
    check(not any(r > 200 and g < 80 and b < 80 for r, g, b in cleared), "Сброс empties the status line")


@session_test(settings(6, 5))
def the_about_window_shows_the_picture(s):
    if SHOTS:
        screenshot(s.window, os.path.join(SHOTS, "modemswitch-main.png"))
    click(s.window, *ABOUT)
    about = find_window("О программе")
    wait_painted(about)
    # The diagram: a white picture with black lines inside the panel.
    pixels = region_pixels(about, 10 + 35, 65 + 10, 710, 410)
    white = sum(1 for p in pixels if min(p) > 230)
    dark = sum(1 for p in pixels if max(p) < 80)
    check(white > len(pixels) * 0.8 and dark > 2000, f"the wiring diagram ({white} white, {dark} dark pixels)")
    if SHOTS:
        screenshot(about, os.path.join(SHOTS, "modemswitch-about.png"))
    os.system(f"{CLOSE_REQUEST} {about}")
    wait_for(lambda: not windows_named("О программе"), 5, "the About window hidden")
    check(s.program.proc.poll() is None, "closing the About window leaves the program running")
    click(s.window, *ABOUT)
    find_window("О программе")


@session_test(settings(6, 0))
def closing_ends_with_code_0_and_puts_the_line_on_hook(s):
    click(s.window, *SWITCH)
    wait_for(lambda: s.modem.commands(), 3, "ATH1")
    wait_for(lambda: lamp_lit(s.window), 10, "the lamp lit: switched on")
    click(s.window, *ABOUT)
    find_window("О программе")
    code = s.close_window()
    check(code == 0, f"exit code 0 (was {code})")
    # The line was off-hook: "ATH" before the port closed, and nothing else.
    check([c[1] for c in s.modem.heard()] == ["ATH1", "ATH"], f"ATH at the end: {s.modem.commands()}")
    check(not windows_named("О программе"), "the About window went too")


def info_switch_shows_only_the_message_box():
    p = Program(MODEMSWITCH)
    try:
        p.start("/ih")
        box = find_window("SchemeKit Info")
        check(not windows_named("tarvik"), "no main window")
        xdotool("key", "--window", box, "Return")
        code = p.proc.wait(10)
        check(code == 0, f"exit code 0 (was {code})")
        check(p.file("com i dlit.ini") is None, "no settings file")
    finally:
        p.cleanup()


if __name__ == "__main__":
    display = Display()
    try:
        code = run_tests([road_of_one_switching, typing_a_port_number_rewrites_the_settings_file,
                          a_request_switches_and_is_deleted, a_utf16_request_from_powershell_switches_and_stays_utf16,
                          a_utf16_settings_file_is_read_and_kept_utf16, a_bad_port_turns_the_status_line_red,
                          the_about_window_shows_the_picture, closing_ends_with_code_0_and_puts_the_line_on_hook,
                          info_switch_shows_only_the_message_box])
    finally:
        display.close()
    sys.exit(code)
