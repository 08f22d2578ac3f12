#!/usr/bin/env python3
"""The packaged modemswitch end to end: unpacked from its .deb into a
temporary root (dpkg-deb -x), run from there under Xvfb with a HOME of its
own. The installed program keeps its files in the user's configuration
folder, never next to itself: it makes the folder private to the user,
stores the settings there, polls the request file there and finds
ports/comN there (the virtual modem, linked into that folder, hears "ATH1").

usage: package_e2e.py <modemswitch .deb> <virtual-modem> <close-request>
"""

import os
import shutil
import stat
import subprocess
import sys
import tempfile

from e2e_lib import (fixture_test, replace_file, Display, Modem, check, click, find_window, run_tests, wait_for,
                     wait_painted, xdotool)

DEB, MODEM, CLOSE_REQUEST = sys.argv[1:4]
PORT_EDIT = (400 + 27, 30 + 15)  # the centre of the port field


class Installed:
    """The package unpacked into a root of its own, a fresh home and an
    empty working folder; XDG_CONFIG_HOME as given (None: unset)."""

    def __init__(self, xdg=None):
        self.dir = tempfile.mkdtemp(prefix="e2e-deb-")
        self.root = os.path.join(self.dir, "root")
        self.home = os.path.join(self.dir, "home")
        self.cwd = os.path.join(self.dir, "cwd")
        for d in (self.home, self.cwd):
            os.makedirs(d)
        subprocess.run(["dpkg-deb", "-x", DEB, self.root], check=True, timeout=60)
        self.program = os.path.join(self.root, "usr", "bin", "modemswitch")
        self.packaged = sorted(os.listdir(os.path.dirname(self.program)))
        self.env = {k: v for k, v in os.environ.items() if k not in ("XDG_CONFIG_HOME", "HOME")}
        self.env["HOME"] = self.home
        if xdg is not None:
            self.env["XDG_CONFIG_HOME"] = os.path.join(self.home, xdg)
        self.folder = os.path.join(self.home, xdg or ".config", "modemswitch")
        self.proc = None
        self.modem = None

    def file(self, name):
        try:
            with open(os.path.join(self.folder, name), "rb") as f:
                return f.read()
        except FileNotFoundError:
            return None

    def write(self, name, content):
        replace_file(self.folder, name, content)

    def start(self):
        self.proc = subprocess.Popen([self.program], cwd=self.cwd, env=self.env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.window = find_window("tarvik")
        wait_painted(self.window)

    def close(self):
        os.system(f"{CLOSE_REQUEST} {self.window}")
        return self.proc.wait(10)

    def nothing_beside_the_program(self):
        now = sorted(os.listdir(os.path.dirname(self.program)))
        check(now == self.packaged, f"nothing new in usr/bin: {now}")
        check(os.listdir(self.cwd) == [], f"nothing in the working folder: {os.listdir(self.cwd)}")

    def cleanup(self):
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait(10)
        if self.modem:
            self.modem.close()
        shutil.rmtree(self.dir, ignore_errors=True)


def installed_test(xdg=None):
    return fixture_test(lambda: Installed(xdg), end="cleanup")


@installed_test()
def first_start_makes_a_private_folder_and_keeps_the_settings_there(i):
    check(not os.path.exists(os.path.join(i.home, ".config")), "no configuration folder before")
    i.start()
    mode = stat.S_IMODE(os.stat(i.folder).st_mode)
    check(mode == 0o700, f"~/.config/modemswitch private to the user (mode {mode:o})")
    click(i.window, *PORT_EDIT)
    xdotool("type", "--delay", "50", "6")
    wait_for(lambda: i.file("com i dlit.ini") == b"[params]\r\np1=6\r\n", 5, "p1=6 in ~/.config/modemswitch")
    code = i.close()
    check(code == 0, f"exit code 0 (was {code})")
    i.nothing_beside_the_program()


@installed_test()
def settings_request_and_port_come_from_the_configuration_folder(i):
    os.makedirs(i.folder, mode=0o700)
    i.write("com i dlit.ini", b"[params]\r\np1=6\r\np2=0\r\n")
    # The trailing slash names the folder itself (the modem links ports/com6 in it).
    i.modem = Modem(MODEM, i.folder + "/", 6)
    i.start()
    i.write("vr.ini", b"[znah]\r\np1=1\r\n")
    wait_for(lambda: any(c[1] == "ATH1" for c in i.modem.commands()), 5, "ATH1 on COM 6 after the request")
    wait_for(lambda: i.file("vr.ini") == b"[znah]\r\n", 3, "the request deleted")
    check(i.file("com i dlit.ini") == b"[params]\r\np1=6\r\np2=0\r\n", "the settings loaded, not rewritten")
    code = i.close()
    check(code == 0, f"exit code 0 (was {code})")
    i.nothing_beside_the_program()


@installed_test(xdg="xdg-config")
def an_absolute_xdg_config_home_is_followed(i):
    i.start()
    click(i.window, *PORT_EDIT)
    xdotool("type", "--delay", "50", "3")
    wait_for(lambda: i.file("com i dlit.ini") == b"[params]\r\np1=3\r\n", 5, "p1=3 in $XDG_CONFIG_HOME/modemswitch")
    check(not os.path.exists(os.path.join(i.home, ".config")), "nothing in ~/.config")
    i.close()


if __name__ == "__main__":
    display = Display()
    try:
        code = run_tests([first_start_makes_a_private_folder_and_keeps_the_settings_there,
                          settings_request_and_port_come_from_the_configuration_folder,
                          an_absolute_xdg_config_home_is_followed])
    finally:
        display.close()
    sys.exit(code)
