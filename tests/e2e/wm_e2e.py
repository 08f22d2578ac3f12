#!/usr/bin/env python3
"""The two shipped binaries on a desktop: Xvfb with a reparenting window
manager (openbox) that frames, stacks and closes the windows, as a user meets
them. Where each window's frame lands, the About window belonging to the main
window, Enter in the edit boxes, and closing through the window manager's own
close button.

usage: wm_e2e.py modemswitch <modemswitch> <virtual-modem> [screenshot folder]
       with-private-bus.sh wm_e2e.py reboottimer <reboottimer> [screenshot folder]
"""

import os
import sys
import time

from e2e_lib import (private_bus_log, reboot_calls, Display, Modem, Program, WindowManager, check, click, client_geometry, find_managed,
                     frame_extents, frame_rect,
                     managed_windows, region_pixels, root_property, root_screenshot, run_tests, wait_for, wait_painted,
                     window_ids, xdotool, xprop)

MODE = sys.argv[1]
MAIN_TITLE = "tarvik"
ABOUT_TITLE = "О программе"
TIMER_TITLE = "перезагрузка"
# Centres of controls in the main window's client area.
ABOUT = (10 + 80, 210 + 25)
PORT_EDIT = (400 + 27, 30 + 15)
DURATION_EDIT = (400 + 27, 90 + 15)
COUNT = (180, 20, 31, 32)  # the countdown's number in reboottimer's window


def frame_corner_at(window, left, top, what):
    """The frame's top-left corner is at (left, top), and it is a real frame
    (a title bar above the client area)."""
    extents = wait_for(lambda: frame_extents(window), 5, "the frame extents of " + what)
    check(extents[2] > 0, f"{what}: the window manager framed it ({extents})")
    # The window manager may still be moving it when the extents appear.
    wait_for(lambda: frame_rect(window)[:2] == (left, top), 3,
             f"{what}: frame corner at {left},{top} (is {frame_rect(window)[:2]}, extents {extents})")


def close_button(window):
    """The centre of the window manager's close button: the right-most
    button of the title bar (openbox's default layout puts it there)."""
    x, y, w, _ = frame_rect(window)
    top = frame_extents(window)[2]
    return x + w - 11, y + top // 2


def click_screen(x, y):
    xdotool("mousemove", str(x), str(y))
    time.sleep(0.05)
    xdotool("click", "1")


def stacking():
    """The managed windows from the bottom to the top."""
    return window_ids(root_property("_NET_CLIENT_LIST_STACKING"))


def wm_state(window):
    return xprop(window, "WM_STATE") or ""


SHOTS = None


def shot(name, window):
    if SHOTS:
        wait_painted(window)
        root_screenshot(os.path.join(SHOTS, name), frame_rect(window))


# ---- modemswitch ------------------------------------------------------------

def modemswitch_tests(binary, modem_tool):
    def session(files=None):
        program = Program(binary, files if files is not None else
                          {"com i dlit.ini": b"[params]\r\np1=6\r\np2=2\r\n"})
        modem = Modem(modem_tool, program.path, 6)
        program.start()
        window = find_managed(MAIN_TITLE)
        wait_painted(window)
        return program, modem, window

    def end(program, modem):
        program.cleanup()
        modem.close()

    def windows_are_framed_with_their_corner_at_left_top():
        program, modem, main = session()
        try:
            frame_corner_at(main, 0, 0, "main window")
            shot("modemswitch-main-wm.png", main)
            click(main, *ABOUT)
            about = find_managed(ABOUT_TITLE)
            frame_corner_at(about, 35, 105, "About window")
            shot("modemswitch-about-wm.png", about)
            # Hidden and shown again, it comes back where it was.
            before = frame_rect(about)
            click_screen(*close_button(about))
            wait_for(lambda: not managed_windows(ABOUT_TITLE), 5, "the About window hidden by its close button")
            click(main, *ABOUT)
            again = find_managed(ABOUT_TITLE)
            wait_for(lambda: frame_rect(again) == before, 3,
                     f"the About window shown again where it was ({before}, is {frame_rect(again)})")
        finally:
            end(program, modem)

    def the_about_window_belongs_to_the_main_window():
        program, modem, main = session()
        try:
            click(main, *ABOUT)
            about = find_managed(ABOUT_TITLE)
            owner = window_ids(xprop(about, "WM_TRANSIENT_FOR"))
            check(owner == [main], f"WM_TRANSIENT_FOR is the main window ({owner}, main {main})")
            check("_NET_WM_STATE_SKIP_TASKBAR" in (xprop(about, "_NET_WM_STATE") or ""),
                  "no taskbar entry of its own")
            # The user raises the main window by its title bar: the About
            # window stays above it, and the main window is the active one.
            x, y, w, _ = frame_rect(main)
            click_screen(x + w // 2, y + frame_extents(main)[2] // 2)
            wait_for(lambda: window_ids(root_property("_NET_ACTIVE_WINDOW")) == [main], 3, "the main window active")
            order = stacking()
            check(main in order and about in order and order.index(about) > order.index(main),
                  f"the About window above the main window (bottom to top: {order})")
            # Minimised with its owner, and back with it.
            xdotool("windowminimize", main)
            wait_for(lambda: "Iconic" in wm_state(main) and "Iconic" in wm_state(about), 3,
                     f"both minimised ({wm_state(main)!r}, {wm_state(about)!r})")
            xdotool("windowactivate", main)
            wait_for(lambda: "Normal" in wm_state(main) and "Normal" in wm_state(about), 3,
                     f"both back ({wm_state(main)!r}, {wm_state(about)!r})")
            # It stays non-modal: the main window still takes clicks (once
            # both are mapped again).
            wait_for(lambda: managed_windows(MAIN_TITLE) and managed_windows(ABOUT_TITLE), 3, "both mapped again")
            wait_painted(main)
            wait_painted(about)
            click(main, *PORT_EDIT)
            # The keys go to the window with the focus.
            wait_for(lambda: window_ids(root_property("_NET_ACTIVE_WINDOW")) == [main], 3,
                     "the main window active after the click")
            xdotool("type", "--delay", "50", "1")
            wait_for(lambda: b"p1=61" in (program.file("com i dlit.ini") or b""), 3,
                     "typing in the main window while the About window is open")
        finally:
            end(program, modem)

    def enter_in_an_edit_box_leaves_the_focus_there():
        program, modem, main = session()
        try:
            for spot, key, text in ((PORT_EDIT, "Return", b"p1=64\r\np2=2\r\n"),
                                    (DURATION_EDIT, "KP_Enter", b"p1=64\r\np2=27\r\n")):
                click(main, *spot)
                xdotool("key", "End")
                xdotool("key", key)
                time.sleep(0.2)
                xdotool("type", "--delay", "50", "4" if spot == PORT_EDIT else "7")
                expected = b"[params]\r\n" + text
                wait_for(lambda: program.file("com i dlit.ini") == expected, 3,
                         f"{key}: the digit after it in the same box ({program.file('com i dlit.ini')!r})")
            time.sleep(0.5)
            check(modem.commands() == [], f"Enter clicked nothing: {modem.commands()}")
        finally:
            end(program, modem)

    def the_frame_close_button_ends_the_program_with_0():
        program, modem, main = session()
        try:
            click(main, *ABOUT)
            find_managed(ABOUT_TITLE)
            click_screen(*close_button(main))
            code = program.proc.wait(10)
            check(code == 0, f"exit code 0 (was {code})")
            check(modem.heard() == [], f"nothing sent to the modem: {modem.commands()}")
            check(not managed_windows(ABOUT_TITLE), "the About window went too")
        finally:
            end(program, modem)

    def the_message_box_frame_is_centred_where_asked():
        program = Program(binary)
        try:
            program.start("/ih")
            box = find_managed("SchemeKit Info")
            _, _, w, h = client_geometry(box)
            # The box centres its client size on the 1280 x 1024 screen; the
            # frame's corner goes where the box asked.
            frame_corner_at(box, (1280 - w) // 2, (1024 - h) // 2, "message box")
            xdotool("key", "--window", box, "Return")
            check(program.proc.wait(10) == 0, "exit code 0")
        finally:
            program.cleanup()

    return [windows_are_framed_with_their_corner_at_left_top, the_about_window_belongs_to_the_main_window,
            enter_in_an_edit_box_leaves_the_focus_there, the_frame_close_button_ends_the_program_with_0,
            the_message_box_frame_is_centred_where_asked]


# ---- reboottimer ------------------------------------------------------------

def reboottimer_tests(binary):
    log = private_bus_log()

    def reboots():
        return reboot_calls(log)

    def the_countdown_window_is_framed_at_0_0_and_its_close_button_cancels():
        before = len(reboots())
        program = Program(binary)
        try:
            program.start()
            window = find_managed(TIMER_TITLE)
            shown = time.monotonic()
            frame_corner_at(window, 0, 0, "countdown window")
            shot("reboottimer-wm.png", window)
            button = close_button(window)
            # Closed once the countdown has begun: its first number shows.
            wait_painted(window)
            wait_for(lambda: any(max(p) < 100 for p in region_pixels(window, *COUNT)), 5, "the countdown's first number")
            click_screen(*button)
            code = program.proc.wait(10)
            check(time.monotonic() - shown < 2.8, "closed before the end of the countdown")
            check(code == 0, f"exit code 0 (was {code})")
            time.sleep(2)
            check(len(reboots()) == before, "no Reboot call")
        finally:
            program.cleanup()

    return [the_countdown_window_is_framed_at_0_0_and_its_close_button_cancels]


if __name__ == "__main__":
    if MODE == "modemswitch":
        tests = modemswitch_tests(sys.argv[2], sys.argv[3])
        SHOTS = sys.argv[4] if len(sys.argv) > 4 else None
    elif MODE == "reboottimer":
        tests = reboottimer_tests(sys.argv[2])
        SHOTS = sys.argv[3] if len(sys.argv) > 3 else None
    else:
        sys.exit(__doc__)
    if SHOTS:
        os.makedirs(SHOTS, exist_ok=True)
    display = Display()
    wm = WindowManager()
    try:
        code = run_tests(tests)
    finally:
        wm.close()
        display.close()
    sys.exit(code)
