#!/usr/bin/env python3
"""modemswitch against bad input and a hostile world, end to end under Xvfb:
bad texts in the two fields, damaged or unwritable settings files, junk and
racing writers in the request file, a modem that vanishes or a port that
someone else holds. Every case must end in a defined result with the program
still running and no file damaged.

usage: hardening_e2e.py <modemswitch> <virtual-modem> <close-request> [test name ...]
"""

import os
import pwd
import random
import shutil
import stat
import subprocess
import sys
import time

from e2e_lib import (fixture_test, Display, Failure, Modem, Program, check, click, find_window, region_pixels, run_tests,
                     wait_for, wait_painted, windows_named, xdotool)

MODEMSWITCH, MODEM, CLOSE_REQUEST = sys.argv[1:4]

# Client coordinates in the main window.
SWITCH = (370 + 60, 210 + 25)
RESET = (220 + 57, 210 + 25)
PORT_EDIT = (400 + 27, 30 + 15)
DURATION_EDIT = (400 + 27, 90 + 15)
STATUS = (10, 140, 589, 54)
LAMP = (542, 232)
# The control that Tab moves the focus to from each edit box (creation
# order), as a rectangle of the window.
NEXT_CONTROL = {PORT_EDIT: (10, 210, 160, 50),  # O программе
                DURATION_EDIT: (220, 210, 115, 50)}  # Сброс

SETTINGS = "com i dlit.ini"
REQUEST = "vr.ini"


def cp(text):
    return text.encode("cp1251")


def settings(port, duration=None):
    """The settings file with p1 (and p2) given as bytes."""
    data = b"[params]\r\np1=" + port + b"\r\n"
    if duration is not None:
        data += b"p2=" + duration + b"\r\n"
    return data


def red_pixels(window):
    return sum(1 for r, g, b in region_pixels(window, *STATUS) if r > 200 and g < 80 and b < 80)


def lamp_lit(window):
    r, g, b = region_pixels(window, *LAMP, 1, 1)[0]
    return r > 200 and g < 100 and b < 100


def lamp_dark(window):
    r, g, b = region_pixels(window, *LAMP, 1, 1)[0]
    return 90 <= r <= 170 and g < 60 and b < 60


# ---- running the program ------------------------------------------------------

def unprivileged_prefix():
    """How to run the program as a user whom permission bits stop: nothing
    when this is no root, setpriv to nobody when it is; None when impossible."""
    if os.geteuid() != 0:
        return []
    if shutil.which("setpriv") is None:
        return None
    try:
        pwd.getpwnam("nobody")
    except KeyError:
        return None
    return ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]


class Session:
    """modemswitch in a folder of its own, optionally with the virtual modem
    on COM 6 and optionally as an unprivileged user."""

    def __init__(self, files=None, modem=True, prepare=None, prefix=None):
        self.modem = None
        self.program = Program(MODEMSWITCH)
        try:
            for name, content in (files or {}).items():
                with open(os.path.join(self.program.dir, name), "wb") as f:
                    f.write(content)
            if modem:
                self.modem = Modem(MODEM, self.program.path, 6)
            if prepare:
                prepare(self.program.dir)
            if prefix:
                env = dict(os.environ, HOME="/nonexistent")
                self.program.proc = subprocess.Popen([*prefix, self.program.path], stdout=subprocess.PIPE,
                                                     stderr=subprocess.PIPE, env=env)
            else:
                self.program.start()
            self.window = find_window("tarvik")
            wait_painted(self.window)
        except BaseException:
            self.end()
            raise

    @property
    def dir(self):
        return self.program.dir

    def path(self, name):
        return os.path.join(self.program.dir, name)

    def file(self, name):
        return self.program.file(name)

    def alive(self, what="the program keeps running"):
        code = self.program.proc.poll()
        if code is not None:
            err = self.program.proc.stderr.read().decode(errors="replace")[-400:]
            raise Failure(f"{what}: it ended with {code} {err}")

    def commands(self):
        return [c[1] for c in self.modem.commands()] if self.modem else []

    def close_window(self):
        subprocess.run([CLOSE_REQUEST, self.window], timeout=20)
        return self.program.proc.wait(10)

    def end(self):
        self.program.stop()
        for p in (self.program.dir,):
            # A folder made read-only for the run: give it back for removal.
            if os.path.isdir(p):
                os.chmod(p, 0o700)
        self.program.cleanup()
        if self.modem:
            self.modem.close()
        wait_for(lambda: not windows_named("tarvik"), 10, "the window gone")


def session(**kwargs):
    return fixture_test(lambda: Session(**kwargs), after=Session.alive)


def type_keys(window, field, *steps):
    """Clicks a field, puts the cursor at its end and types: each step is a
    ("type", text) or ("key", keysym)."""
    click(window, *field)
    time.sleep(0.1)
    xdotool("key", "End")
    for how, what in steps:
        xdotool(how, "--delay", "60", "--", what)


def keys_handled(window, field):
    """Presses Tab in a field and waits until the next control shows the
    focus. The program handles the keys in the order they came, and writes
    (or fails to write) the settings file at each change while it handles
    the key, so every key typed before has had its effect by then. Tab
    itself changes no text and writes nothing."""
    rect = NEXT_CONTROL[field]
    before = region_pixels(window, *rect)
    xdotool("key", "Tab")
    wait_for(lambda: region_pixels(window, *rect) != before, 10, "the keys to be handled (the focus moved on by Tab)")


def click_until(window, spot, happened, what, patience=2.0):
    """Clicks until happened() holds. The sequencer ignores a click that
    comes in the step right after its report: the lamp shows the new state
    one 100 ms step before the sequencer halts, and that halt shows nothing
    outside the program. A click after which nothing happens within
    `patience` (twenty steps) came in that step; the sequencer has halted
    by then, so a second click is the first after the halt and must do it."""
    click(window, *spot)
    try:
        return wait_for(happened, patience, what)
    except Failure:
        if happened():
            return True
    print("  (the first click came in the sequencer's halt step: nothing happened; clicked again)", flush=True)
    click(window, *spot)
    return wait_for(happened, 10, what + " after a second click")


def expect_fault(s, what):
    """A click on the switch button shows the red fault text; nothing reaches the modem."""
    check(red_pixels(s.window) == 0, f"{what}: no red before the click")
    click(s.window, *SWITCH)
    wait_for(lambda: red_pixels(s.window) > 200, 4, f"{what}: the red fault text")
    s.alive(what)
    check(s.commands() == [], f"{what}: nothing reached the modem ({s.commands()})")


# ---- 1. bad texts in the two fields -------------------------------------------

BAD_TEXTS = [
    ("empty", b""),
    ("letters", b"abc"),
    ("negative", b"-3"),
    ("zero", b"0"),
    ("beyond 32 bits", b"99999999999"),
    ("3000 digits", b"7" * 3000),
    ("Cyrillic", cp("порт")),
    ("control characters", b"\x01\x02\x1b\x7f\x08"),
]


def bad_port_texts_from_the_file():
    # 3000 digits read as their first 2047 and wrap to port 1908874353; the
    # number beyond 32 bits wraps to 1215752191: no such ports.
    for what, text in BAD_TEXTS:
        s = Session(files={SETTINGS: settings(text, b"0")})
        try:
            before = s.file(SETTINGS)
            expect_fault(s, f"port {what}")
            check(s.close_window() == 0, f"port {what}: the window closes with code 0")
            check(s.file(SETTINGS) == before, f"port {what}: the settings file untouched")
        finally:
            s.end()


TYPED_PORTS = [
    # what, the keystrokes, the text they leave in the field (cp1251)
    ("a typed 0", [("type", "0")], b"0"),
    ("typed Cyrillic", [("type", "жук")], cp("жук")),
    ("typed digits, Backspace and Tab", [("type", "-37"), ("key", "BackSpace"), ("key", "Tab")], b"-3"),
]


def bad_port_texts_typed():
    for what, steps, text in TYPED_PORTS:
        s = Session(files={})
        try:
            type_keys(s.window, PORT_EDIT, *steps)
            want = b"[params]\r\np1=" + text + b"\r\n"
            wait_for(lambda: s.file(SETTINGS) == want, 5, f"{what}: {want!r} in the settings file "
                     f"(has {s.file(SETTINGS)!r})")
            expect_fault(s, what)
            check(s.file(SETTINGS) == want, f"{what}: the click wrote nothing")
        finally:
            s.end()


# What the pulse logic makes of each duration: the limit is the text read as
# a real number minus 2 (letters and control characters are skipped, so they
# read 0), as an integer (beyond 32 bits the largest one); the switch-off
# comes at the first whole second past the limit, never for "0" or a limit of
# 1000 or more. 2047 digits are too big for a real: they read as the largest
# finite real, whose integer is the largest one, so the device stays on.
SHORT_PULSE, STAYS_ON = "short", "on"
DURATIONS = [
    ("empty", b"", SHORT_PULSE),
    ("letters", b"abc", SHORT_PULSE),
    ("negative", b"-3", SHORT_PULSE),
    ("zero", b"0", STAYS_ON),
    ("beyond 32 bits", b"99999999999", STAYS_ON),
    ("3000 digits", b"1" * 3000, STAYS_ON),
    ("Cyrillic", cp("сек"), SHORT_PULSE),
    ("control characters", b"\x01\x02\x1b\x7f\x08", SHORT_PULSE),
]


def bad_duration_texts():
    for what, text, outcome in DURATIONS:
        s = Session(files={SETTINGS: settings(b"6", text)})
        try:
            click(s.window, *SWITCH)
            wait_for(lambda: "ATH1" in s.commands(), 3, f"duration {what}: ATH1")
            on = s.modem.commands()[0][0]
            if outcome == SHORT_PULSE:
                wait_for(lambda: "ATH" in s.commands(), 4, f"duration {what}: ATH after a short pulse")
                cmds = s.modem.commands()
                pulse = cmds[1][0] - on
                check([c[1] for c in cmds] == ["ATH1", "ATH"], f"duration {what}: one pulse ({cmds})")
                check(1.2 <= pulse <= 2.2, f"duration {what}: off about 1.5 s after on (was {pulse:.2f} s)")
                wait_for(lambda: lamp_dark(s.window), 3, f"duration {what}: the lamp out")
            else:
                time.sleep(3.5)
                check(s.commands() == ["ATH1"], f"duration {what}: stays on ({s.commands()})")
                check(lamp_lit(s.window), f"duration {what}: the lamp lit")
            s.alive(f"duration {what}")
            check(red_pixels(s.window) == 0, f"duration {what}: no fault text")
        finally:
            s.end()


# ---- 2. a settings file that is damaged or cannot be written -----------------

def junk(size, seed):
    rnd = random.Random(seed)
    data = bytes(rnd.randrange(256) for _ in range(size))
    return b"\x00\x00" + data + b"\x00"


def binary_junk_settings_file():
    j = junk(8192, 1)
    s = Session(files={SETTINGS: j})
    try:
        expect_fault(s, "junk settings")  # no [params]: the port field is empty
        check(s.file(SETTINGS) == j, "junk settings: untouched by reading and clicking")
        type_keys(s.window, PORT_EDIT, ("type", "7"))
        # The junk stays byte for byte; the section is added after it.
        want = j + b"\r\n[params]\r\np1=7\r\n"
        wait_for(lambda: s.file(SETTINGS) == want, 5, "junk settings: the new key after the junk")
    finally:
        s.end()
    # A NUL inside a value ends the value as a C buffer would.
    data = b"[params]\r\np1=6\x00\x01junk\r\np2=0\x00\xff\r\n"
    s = Session(files={SETTINGS: data})
    try:
        click(s.window, *SWITCH)
        wait_for(lambda: s.commands() == ["ATH1"], 3, "NUL in p1: port 6 switched on")
        time.sleep(2.0)
        check(s.commands() == ["ATH1"], "NUL in p2: read as 0, stays on")
        s.alive()
        check(s.close_window() == 0 and s.file(SETTINGS) == data, "NUL values: the file untouched")
    finally:
        s.end()


def settings_file_without_line_ends():
    # One line: a header whose trailing text is ignored, so no keys at all.
    data = b"[params]p1=6p2=0"
    s = Session(files={SETTINGS: data})
    try:
        expect_fault(s, "no line ends")
        type_keys(s.window, PORT_EDIT, ("type", "9"))
        wait_for(lambda: s.file(SETTINGS) == data + b"\r\np1=9\r\n", 5, "no line ends: the key after the header")
    finally:
        s.end()
    # The last line without its line end still counts.
    data = b"[params]\r\np1=6\r\np2=0"
    s = Session(files={SETTINGS: data})
    try:
        click(s.window, *SWITCH)
        wait_for(lambda: s.commands() == ["ATH1"], 3, "unterminated last line: switched on")
        time.sleep(2.0)
        check(s.commands() == ["ATH1"], "unterminated p2=0: stays on")
        type_keys(s.window, DURATION_EDIT, ("type", "5"))
        wait_for(lambda: s.file(SETTINGS) == b"[params]\r\np1=6\r\np2=05\r\n", 5, "p2 rewritten with its line end")
    finally:
        s.end()


def settings_file_with_100000_sections():
    head = b"".join(b"[section%d]\r\nkey=value %d\r\n" % (i, i) for i in range(100000))
    data = head + b"[params]\r\np1=6\r\np2=0\r\n"
    s = Session(files={SETTINGS: data})
    try:
        click(s.window, *SWITCH)
        wait_for(lambda: s.commands() == ["ATH1"], 5, "100000 sections: p1=6 found at the end")
        type_keys(s.window, PORT_EDIT, ("key", "BackSpace"), ("type", "5"))
        want = head + b"[params]\r\np1=5\r\np2=0\r\n"
        wait_for(lambda: s.file(SETTINGS) == want, 10, "100000 sections: only p1 changed")
        s.alive()
    finally:
        s.end()


def settings_file_with_a_3000_character_duration():
    long = b"1234567890" * 300
    data = b"[params]\r\np1=6\r\np2=" + long + b"\r\n"
    s = Session(files={SETTINGS: data})
    try:
        type_keys(s.window, PORT_EDIT, ("type", "4"))
        want = b"[params]\r\np1=64\r\np2=" + long + b"\r\n"
        wait_for(lambda: s.file(SETTINGS) == want, 5, "a keystroke in the port field keeps the long p2")
        # The duration field holds the first 2047 characters.
        type_keys(s.window, DURATION_EDIT, ("type", "x"))
        want = b"[params]\r\np1=64\r\np2=" + long[:2047] + b"x\r\n"
        wait_for(lambda: s.file(SETTINGS) == want, 5, "the duration field held the first 2047 characters "
                 f"(p2 has {len(s.file(SETTINGS)) - 20} bytes)")
    finally:
        s.end()


def every_byte_survives_an_edit():
    # Every byte but NUL, CR and LF, between two letters (outer blanks and
    # quotes would be read away): loaded into the port field, shown, and
    # written back with one more character, not one byte changed.
    every = b"A" + bytes(b for b in range(1, 256) if b not in (10, 13)) + b"Z"
    s = Session(files={SETTINGS: settings(every, b"0")}, modem=False)
    try:
        type_keys(s.window, PORT_EDIT, ("type", "7"))
        want = settings(every + b"7", b"0")
        wait_for(lambda: s.file(SETTINGS) == want, 5, f"every byte back in the file (has {s.file(SETTINGS)!r})")
    finally:
        s.end()


def snapshot(folder):
    """Names, kinds, modes and contents of everything in a folder, but the
    program and its ports; of the lamp state file only that it is there and
    the same file, since it says what the window shows (a port error too)."""
    out = {}
    for root, dirs, files in os.walk(folder):
        for name in dirs + files:
            p = os.path.join(root, name)
            rel = os.path.relpath(p, folder)
            if rel == os.path.basename(MODEMSWITCH) or rel.startswith("ports"):
                continue
            st = os.lstat(p)
            content = None
            if os.path.isfile(p) and not os.path.islink(p) and rel != "lamp-state.txt":
                with open(p, "rb") as f:
                    content = f.read()
            out[rel] = (st.st_mode, st.st_ino, content)
    return out


def settings_file_that_is_a_folder():
    def prepare(folder):
        os.mkdir(os.path.join(folder, SETTINGS))
        with open(os.path.join(folder, SETTINGS, "p1=6"), "wb") as f:
            f.write(b"[params]\r\np1=6\r\n")
    s = Session(prepare=prepare)
    try:
        before = snapshot(s.dir)
        expect_fault(s, "settings folder")
        type_keys(s.window, PORT_EDIT, ("type", "6"), ("key", "BackSpace"), ("type", "6"))
        keys_handled(s.window, PORT_EDIT)
        s.alive()
        check(snapshot(s.dir) == before, "a folder in place of the settings file: nothing written, no stray file")
    finally:
        s.end()


def settings_file_that_is_a_pipe():
    # A named pipe with no writer: reading it must not hang the program.
    s = Session(prepare=lambda folder: os.mkfifo(os.path.join(folder, SETTINGS)))
    try:
        expect_fault(s, "a pipe for the settings file")
        type_keys(s.window, PORT_EDIT, ("type", "6"))
        keys_handled(s.window, PORT_EDIT)
        s.alive()
        check(stat.S_ISFIFO(os.lstat(s.path(SETTINGS)).st_mode), "the pipe left alone")
        check(s.close_window() == 0, "closes with code 0")
    finally:
        s.end()


def unwritable_cases():
    """(what, prepare, whether the file is rewritten in place, expected port
    field text at start) run as a user whom permission bits stop."""
    original = settings(b"6", b"0")

    def read_only_file(folder):
        os.chmod(folder, 0o777)  # the folder would let a new file be renamed over it
        os.chmod(os.path.join(folder, SETTINGS), 0o444)

    def read_only_folder(folder):
        os.chmod(os.path.join(folder, SETTINGS), 0o644)  # root's: not the user's to write
        os.chmod(folder, 0o555)

    def read_only_folder_no_file(folder):
        os.unlink(os.path.join(folder, SETTINGS))
        os.chmod(folder, 0o555)

    def writable_file_in_read_only_folder(folder):
        os.chmod(os.path.join(folder, SETTINGS), 0o666)
        os.chmod(folder, 0o555)

    return original, [
        ("a read-only file", read_only_file, False),
        ("a read-only folder", read_only_folder, False),
        ("a read-only folder without the file", read_only_folder_no_file, False),
        ("a writable file in a read-only folder", writable_file_in_read_only_folder, True),
    ]


def unwritable_settings_file():
    prefix = unprivileged_prefix()
    if prefix is None:
        print("skipped: unwritable settings file (root without setpriv or the user nobody: "
              "permission bits would not stop the writes)", flush=True)
        return
    original, cases = unwritable_cases()
    for what, prepare, in_place in cases:
        s = Session(files={SETTINGS: original}, modem=False, prepare=prepare, prefix=prefix)
        try:
            before = snapshot(s.dir)
            had = s.file(SETTINGS)
            type_keys(s.window, PORT_EDIT, ("type", "7"))
            keys_handled(s.window, PORT_EDIT)
            type_keys(s.window, DURATION_EDIT, ("key", "BackSpace"))
            keys_handled(s.window, DURATION_EDIT)
            s.alive(what)
            after = snapshot(s.dir)
            if not in_place:
                check(after == before, f"{what}: the write is lost and nothing changed ({sorted(after)})")
            else:
                # The folder takes no new file, the file itself may be written:
                # it is rewritten in place, whole.
                check(sorted(after) == sorted(before), f"{what}: no stray file")
                want = b"[params]\r\np1=67\r\np2=\r\n"
                check(s.file(SETTINGS) == want, f"{what}: rewritten in place ({s.file(SETTINGS)!r})")
                check(after[SETTINGS][1] == before[SETTINGS][1], f"{what}: the same file (inode)")
            check(s.close_window() == 0, f"{what}: closes with code 0")
            if not in_place:
                check(s.file(SETTINGS) == had, f"{what}: the file untouched at the end")
        finally:
            s.end()


# ---- 3. the request file -------------------------------------------------------

def requests_that_do_nothing():
    s = Session(files={SETTINGS: settings(b"6", b"0")})
    try:
        cases = [
            ("junk", junk(4096, 2)),
            ("junk in the key", b"[znah]\r\np1=\x00\x01\xff\r\n"),
            ("letters", b"[znah]\r\np1=abc\r\n"),
            ("negative", b"[znah]\r\np1=-5\r\n"),
            ("zero", b"[znah]\r\np1=0\r\n"),
            ("2^31, which wraps to -2^31", b"[znah]\r\np1=2147483648\r\n"),
        ]
        for what, data in cases:
            s.program.write(REQUEST, data)
            time.sleep(2.3)
            s.alive(f"request {what}")
            check(s.commands() == [], f"request {what}: no switching ({s.commands()})")
            check(s.file(REQUEST) == data, f"request {what}: the file left as it was")
        # Nor a named pipe with no writer, or a folder, in its place; a real
        # request after them is acted on.
        for what, make in (("a pipe", os.mkfifo), ("a folder", os.mkdir)):
            if os.path.lexists(s.path(REQUEST)):
                os.unlink(s.path(REQUEST))
            make(s.path(REQUEST))
            time.sleep(2.3)
            s.alive(f"request file {what}")
            check(s.commands() == [], f"request file {what}: no switching ({s.commands()})")
            (os.rmdir if os.path.isdir(s.path(REQUEST)) else os.unlink)(s.path(REQUEST))
        s.program.write(REQUEST, b"[znah]\r\np1=1\r\n")
        wait_for(lambda: s.commands() == ["ATH1"], 3, "a request after them switches")
        wait_for(lambda: s.file(REQUEST) == b"[znah]\r\n", 3, "and is deleted")
    finally:
        s.end()


def a_request_beyond_32_bits_switches():
    # 99999999999 wraps to 1215752191, which is 1 or more: a request.
    s = Session(files={SETTINGS: settings(b"6", b"0")})
    try:
        s.program.write(REQUEST, b"[znah]\r\np1=99999999999\r\n")
        wait_for(lambda: s.commands() == ["ATH1"], 3, "a switching for 99999999999")
        wait_for(lambda: s.file(REQUEST) == b"[znah]\r\n", 3, "the request deleted")
        time.sleep(1.5)
        check(s.commands() == ["ATH1"], f"one switching ({s.commands()})")
    finally:
        s.end()


WRITER = r"""
import os, sys, time
path, content, seconds = sys.argv[1], sys.argv[2].encode("latin-1"), float(sys.argv[3])
end = time.monotonic() + seconds
rounds = 0
while time.monotonic() < end:
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    for i in range(0, len(content), 3):
        os.write(fd, content[i:i + 3])
    os.close(fd)
    rounds += 1
print(rounds)
"""


def run_writer(path, content, seconds):
    r = subprocess.run([sys.executable, "-c", WRITER, path, content.decode("latin-1"), str(seconds)],
                       capture_output=True, text=True, timeout=seconds + 30)
    check(r.returncode == 0, f"the writer ran ({r.stderr})")
    return int(r.stdout)


def a_request_file_rewritten_while_being_read():
    s = Session(files={SETTINGS: settings(b"6", b"0")})
    try:
        # No request in any state of the file: nothing may happen.
        quiet = b"[other]\r\np1=1\r\n[znah]\r\np1=0\r\nnote=abc\r\n"
        rounds = run_writer(s.path(REQUEST), quiet, 10)
        s.alive("a racing writer of no request")
        check(s.commands() == [], f"no switching from half-written files ({s.commands()}, {rounds} rounds)")
        check(s.file(REQUEST) == quiet, "the writer's last content stands")
        # A request in every whole state. Most reads catch the file empty or
        # half-written and see no request; whatever they see, the switchings
        # alternate, and the request that stands at the end is acted on and
        # deleted.
        rounds = run_writer(s.path(REQUEST), b"[znah]\r\np1=1\r\n", 6)
        wait_for(lambda: s.file(REQUEST) == b"[znah]\r\n", 4, "the last request acted on and deleted")
        time.sleep(1.2)
        s.alive("a racing writer of requests")
        cmds = s.commands()
        check(len(cmds) >= 1, f"requests acted on ({cmds}, {rounds} rounds)")
        check(cmds == ["ATH1", "ATH"] * (len(cmds) // 2) + ["ATH1"] * (len(cmds) % 2),
              f"on and off in turn ({cmds})")
    finally:
        s.end()


# ---- 4. port faults -------------------------------------------------------------

def the_device_vanishes_between_switchings():
    s = Session(files={SETTINGS: settings(b"6", b"0")})
    try:
        click(s.window, *SWITCH)
        wait_for(lambda: s.commands() == ["ATH1"], 3, "on")
        wait_for(lambda: lamp_lit(s.window), 3, "the lamp lit")
        # The lamp lights one step before the sequencer halts; a click in
        # between is ignored by design (see click_until).
        click_until(s.window, SWITCH, lambda: "ATH" in s.commands(), "ATH after the click")
        wait_for(lambda: s.commands() == ["ATH1", "ATH"], 3, "off")
        wait_for(lambda: lamp_dark(s.window), 3, "the lamp out")
        link = s.path("ports/com6")
        s.modem.proc.kill()  # no clean-up: the link dangles, the pty is gone
        s.modem.proc.wait(10)
        check(os.path.islink(link) and not os.path.exists(link), "ports/com6 dangles")
        # The next cycle: the open fails, nothing is written, and the fault
        # shows (the count of the earlier "ATH\r" does not pass for this one).
        # The lamp goes out one step before the halt, as it lights above.
        click_until(s.window, SWITCH, lambda: red_pixels(s.window) > 200, "the red fault text in the next cycle")
        check(lamp_dark(s.window), "the lamp stays out")
        s.alive("the first cycle after the device went")
        # The device comes back on a new pty: Сброс and the next click reach it.
        s.modem.close()
        s.modem = Modem(MODEM, s.program.path, 6)
        wait_for(lambda: os.path.exists(link), 5, "ports/com6 linked to the new pty")
        click(s.window, *RESET)
        wait_for(lambda: red_pixels(s.window) == 0, 10, "Сброс to empty the status line")
        click(s.window, *SWITCH)
        wait_for(lambda: s.commands() == ["ATH1"], 3, "on through the device that came back")
        wait_for(lambda: red_pixels(s.window) == 0, 2, "no fault text")
    finally:
        s.end()


def the_device_vanishes_during_a_pulse():
    s = Session(files={SETTINGS: settings(b"6", b"5")})
    try:
        click(s.window, *SWITCH)
        wait_for(lambda: s.commands() == ["ATH1"], 3, "on")
        wait_for(lambda: lamp_lit(s.window), 3, "the lamp lit")
        s.modem.proc.terminate()  # the pty closes under the open port
        s.modem.proc.wait(10)
        time.sleep(1.0)
        check(lamp_lit(s.window), "still on a second later")
        # The switch-off write fails and is not checked: off all the same.
        wait_for(lambda: lamp_dark(s.window), 8, "the lamp out at the end of the pulse")
        s.alive("the switch-off into a vanished device")
        check(red_pixels(s.window) == 0, "no fault text for the unchecked switch-off")
    finally:
        s.end()


def try_exclusive_open(path):
    """Opens a port as a careful program does: flock and TIOCEXCL. The open
    descriptor, or None when refused."""
    import fcntl
    import termios
    try:
        fd = os.open(path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    except OSError:
        return None
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except OSError:
        os.close(fd)
        return None
    fcntl.ioctl(fd, termios.TIOCEXCL)
    return fd


def release(fd):
    import fcntl
    import termios
    fcntl.ioctl(fd, termios.TIOCNXCL)
    fcntl.flock(fd, fcntl.LOCK_UN)
    os.close(fd)


def a_port_held_by_another_program():
    s = Session(files={SETTINGS: settings(b"6", b"0")})
    try:
        port = s.path("ports/com6")
        held = try_exclusive_open(port)
        check(held is not None, "the other program holds the port")
        try:
            expect_fault(s, "a held port")
        finally:
            release(held)
        click(s.window, *RESET)
        wait_for(lambda: red_pixels(s.window) == 0, 10, "Сброс to empty the status line")
        click(s.window, *SWITCH)
        wait_for(lambda: s.commands() == ["ATH1"], 3, "on once the port is free")
        other = try_exclusive_open(port)
        if other is not None:
            release(other)
        check(other is None, "the port is refused to others while modemswitch has it")
        click(s.window, *RESET)  # closes the port
        other = wait_for(lambda: try_exclusive_open(port), 10, "the port free again after Сброс")
        check(other is not None, "the port free again after Сброс")
        release(other)
        s.alive()
    finally:
        s.end()


if __name__ == "__main__":
    display = Display()
    try:
        tests = [
            bad_port_texts_from_the_file, bad_port_texts_typed, bad_duration_texts,
            binary_junk_settings_file, settings_file_without_line_ends, settings_file_with_100000_sections,
            settings_file_with_a_3000_character_duration, every_byte_survives_an_edit,
            settings_file_that_is_a_folder, settings_file_that_is_a_pipe, unwritable_settings_file,
            requests_that_do_nothing, a_request_beyond_32_bits_switches, a_request_file_rewritten_while_being_read,
            the_device_vanishes_between_switchings, the_device_vanishes_during_a_pulse,
            a_port_held_by_another_program,
        ]
        chosen = sys.argv[4:]
        code = run_tests([t for t in tests if not chosen or t.__name__ in chosen])
    finally:
        display.close()
    sys.exit(code)
