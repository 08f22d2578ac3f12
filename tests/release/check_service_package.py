#!/usr/bin/env python3
"""The packaged modemswitchd, unpacked into a temporary root: started as the
user unit starts it (no --folder, no display), it makes and uses the user's
~/.config/modemswitch, where the request tool of the same package finds it
without --folder too; SIGTERM ends it with code 0.

usage: check_service_package.py <modemswitchd .deb>
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from e2e_lib import check, run_tests, wait_for  # noqa: E402

DEB = sys.argv[1]
LAMP_OFF = 7
NOT_RUNNING = 8


def the_installed_service_and_tool_meet_in_the_users_folder():
    root = tempfile.mkdtemp(prefix="daemon-pkg-")
    service = None
    try:
        subprocess.run(["dpkg-deb", "-x", DEB, root], check=True, timeout=60)
        unit = open(os.path.join(root, "usr/lib/systemd/user/modemswitchd.service")).read()
        check("ExecStart=/usr/bin/modemswitchd\n" in unit, f"the unit starts the installed service: {unit!r}")
        home = os.path.join(root, "home")
        os.makedirs(home)
        env = {k: v for k, v in os.environ.items() if k not in ("XDG_CONFIG_HOME", "DISPLAY")}
        env.update(HOME=home, LANG="C")
        log = os.path.join(root, "log")
        with open(log, "wb") as f:
            service = subprocess.Popen([os.path.join(root, "usr/bin/modemswitchd")], stdout=f, stderr=f, env=env,
                                       cwd="/")
        folder = os.path.join(home, ".config", "modemswitch")
        wait_for(lambda: "Started" in open(log).read() or service.poll() is not None, 30, "the start line")
        check(service.poll() is None, f"it runs: {open(log).read()!r}")
        check(f"Started: folder {folder}/" in open(log).read(), f"in ~/.config/modemswitch: {open(log).read()!r}")
        check(os.stat(folder).st_mode & 0o777 == 0o700, "the folder it made is private")
        tool = os.path.join(root, "usr/bin/modemswitch-request")
        r = subprocess.run([tool, "status"], capture_output=True, text=True, timeout=30, env=env, cwd="/")
        check(r.returncode == LAMP_OFF, f"the tool finds it running, off: {r.returncode} {r.stdout!r} {r.stderr!r}")
        service.send_signal(signal.SIGTERM)
        check(service.wait(30) == 0, "SIGTERM ends it with 0")
        r = subprocess.run([tool, "status"], capture_output=True, text=True, timeout=30, env=env, cwd="/")
        check(r.returncode == NOT_RUNNING, f"then not running: {r.returncode} {r.stdout!r}")
    finally:
        if service and service.poll() is None:
            service.kill()
            service.wait(10)
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(run_tests([the_installed_service_and_tool_meet_in_the_users_folder]))
