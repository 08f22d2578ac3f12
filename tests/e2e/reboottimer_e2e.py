#!/usr/bin/env python3
"""End-to-end runs of the reboottimer binary under Xvfb against a mock login
manager on a private bus. Run only through tests/dbus/with-private-bus.sh:
the restart request must never reach the machine's own system bus.

usage: with-private-bus.sh reboottimer_e2e.py <reboottimer> <close-request>
"""

import os
import sys
import time

from e2e_lib import (private_bus_log, reboot_calls, windows_named, Display, Failure, Program, check, click, find_window,
                     region_pixels, run_tests, wait_for, wait_painted, xdotool)

REBOOTTIMER, CLOSE_REQUEST = sys.argv[1:3]
LOG = private_bus_log()
BUTTON = (60, 40)  # the centre of "Перезагрузка"
COUNT = (180, 20, 31, 32)  # the countdown's number


def number(window):
    """The picture of the countdown's number; None while it shows none."""
    pixels = region_pixels(window, *COUNT)
    return pixels if any(max(p) < 100 for p in pixels) else None


def reboots():
    """The Reboot calls the mock has logged so far."""
    return reboot_calls(LOG)


def start():
    p = Program(REBOOTTIMER)
    p.start()
    window = find_window("перезагрузка")
    shown = time.monotonic()
    return p, window, shown


def one_request_three_seconds_after_the_window_appears():
    before = len(reboots())
    p, window, shown = start()
    try:
        wait_for(lambda: len(reboots()) > before, 6, "a Reboot call")
        elapsed = time.monotonic() - shown
        check(2.6 <= elapsed <= 3.8, f"the request about 3 s after the window appeared (was {elapsed:.2f} s)")
        new = reboots()[before:]
        check(len(new) == 1 and "False" in new[0], f"one Reboot(false): {new}")
        time.sleep(2)
        check(len(reboots()) == before + 1, "nothing after it")
    finally:
        p.cleanup()


def closing_at_two_asks_nothing():
    before = len(reboots())
    p, window, shown = start()
    try:
        # Each second a tick: the first shows 3, the second 2, the third
        # asks for the restart. Closed while it shows 2.
        wait_painted(window)
        three = wait_for(lambda: number(window), 5, "the countdown's first number")
        wait_for(lambda: number(window) not in (None, three), 5, "the countdown's second number")
        os.system(f"{CLOSE_REQUEST} {window}")
        code = p.proc.wait(10)
        check(code == 0, f"exit code 0 (was {code})")
        time.sleep(1.5)
        check(len(reboots()) == before, "no Reboot call")
    finally:
        p.cleanup()


def each_click_asks_once():
    before = len(reboots())
    p, window, shown = start()
    try:
        click(window, *BUTTON)
        wait_for(lambda: len(reboots()) >= before + 1, 2, "a Reboot call for the first click")
        click(window, *BUTTON)
        wait_for(lambda: len(reboots()) >= before + 2, 2, "a Reboot call for the second click")
        check(time.monotonic() - shown < 2.5, "both clicks before the end of the countdown")
        os.system(f"{CLOSE_REQUEST} {window}")
        p.proc.wait(10)
        check(len(reboots()) == before + 2, f"exactly two calls ({len(reboots()) - before})")
    finally:
        p.cleanup()


def info_switch_shows_only_the_message_box():
    before = len(reboots())
    p = Program(REBOOTTIMER)
    try:
        p.start("/ih")
        box = find_window("SchemeKit Info")
        check(not windows_named("перезагрузка"), "no countdown window")
        xdotool("key", "--window", box, "Return")
        check(p.proc.wait(10) == 0, "exit code 0")
        time.sleep(0.5)
        check(len(reboots()) == before, "no Reboot call")
    finally:
        p.cleanup()


if __name__ == "__main__":
    display = Display()
    try:
        code = run_tests([one_request_three_seconds_after_the_window_appears, closing_at_two_asks_nothing,
                          each_click_asks_once, info_switch_shows_only_the_message_box])
    finally:
        display.close()
    sys.exit(code)
