#!/usr/bin/env python3
"""The packaged modemswitch-mqtt, unpacked with the package that provides
modemswitchd (the service's own, or modemswitch's) into a temporary root: the unit starts the installed binary, the bridge finds mqtt.ini in the
user's ~/.config/modemswitch and reaches a real mosquitto (127.0.0.1, a free
port, its own configuration) with --check.

usage: check_mqtt_package.py <modemswitchd or modemswitch .deb> <modemswitch-mqtt .deb>
"""

import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from e2e_lib import check, run_tests  # noqa: E402
from mqtt_lib import HOST, Broker, write_config  # noqa: E402

MAIN_DEB, MQTT_DEB = sys.argv[1:3]


def the_installed_bridge_uses_the_users_folder():
    root = tempfile.mkdtemp(prefix="mqtt-pkg-")
    broker = Broker()
    try:
        for deb in (MAIN_DEB, MQTT_DEB):
            subprocess.run(["dpkg-deb", "-x", deb, root], check=True, timeout=60)
        unit = open(os.path.join(root, "usr/lib/systemd/user/modemswitch-mqtt.service")).read()
        check("ExecStart=/usr/bin/modemswitch-mqtt\n" in unit, f"the unit starts the installed bridge: {unit!r}")
        check("WantedBy=default.target" in unit, "the unit can be enabled for the user's session")
        bridge = os.path.join(root, "usr/bin/modemswitch-mqtt")
        check(os.access(os.path.join(root, "usr/bin/modemswitch-request"), os.X_OK),
              "the request tool it runs is in the same folder, from the other package")
        home = os.path.join(root, "home")
        os.makedirs(home)
        env = {k: v for k, v in os.environ.items() if k != "XDG_CONFIG_HOME"}
        env.update(HOME=home, LANG="C")
        r = subprocess.run([bridge, "--check"], capture_output=True, text=True, timeout=30, env=env, cwd=root)
        check(r.returncode == 3 and "has modemswitch run as this user yet?" in r.stderr,
              f"before modemswitch's first start: exit 3 and why: {r.returncode} {r.stderr!r}")
        folder = os.path.join(home, ".config", "modemswitch")
        os.makedirs(folder, mode=0o700)
        write_config(folder, HOST, broker.port)
        r = subprocess.run([bridge, "--check"], capture_output=True, text=True, timeout=30, env=env, cwd=root)
        check(r.returncode == 0 and f"folder: {folder}/" in r.stdout and f"connected to {HOST}:{broker.port}" in r.stdout,
              f"--check reads ~/.config/modemswitch/mqtt.ini and connects: {r.returncode} {r.stdout!r} {r.stderr!r}")
    finally:
        broker.end()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(run_tests([the_installed_bridge_uses_the_users_folder]))
