#!/usr/bin/env python3
"""The packages for arm64 and armhf that scripts/release.sh cross-builds.

For each architecture:
  names      exactly modemswitchd and modemswitch-mqtt (no window programs:
             FLTK does not cross-build), Architecture: the one in the name
  contents   the same files as the amd64 packages of the same name
  programs   every program is an ELF file of that architecture (armhf: the
             hard-float ABI) and loads no X, FLTK or systemd library
  depends    the same library packages as the amd64 package (what
             dpkg-shlibdeps found among the multiarch libraries), each one
             installed here for that architecture, so the names and versions
             are that architecture's; none is a desktop library; the bridge
             depends on modemswitchd of the same version
  installed  both packages unpacked into a temporary root and run from there
             under qemu-user with a home of their own: modemswitchd finds
             ~/.config/modemswitch by itself, the packaged request tool
             switches on (the virtual modem hears "ATH1") and SIGTERM ends
             the service with exit code 0

usage: check_cross_packages.py <dist folder> <version> <virtual-modem>
Exit codes: 0 passed, 1 failed.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from e2e_lib import Failure, check, stop_process, wait_for  # noqa: E402

DIST, VERSION, MODEM = sys.argv[1:4]
ARCHES = {
    # Debian architecture: (readelf's machine, qemu-user, a word readelf's flags must hold)
    "arm64": ("AArch64", "qemu-aarch64-static", ""),
    "armhf": ("ARM", "qemu-arm-static", "hard-float ABI"),
}
PACKAGES = ("modemswitchd", "modemswitch-mqtt")
DESKTOP_WORDS = ("fltk", "libx", "xcb", "wayland", "libgl", "libsystemd")
SLOW = 60  # qemu-user on a loaded machine; every wait ends with its event


def deb(package, arch):
    return os.path.join(DIST, f"{package}_{VERSION}_{arch}.deb")


def field(path, name):
    return subprocess.run(["dpkg-deb", "-f", path, name], capture_output=True, text=True, check=True).stdout.strip()


def listing(path):
    out = subprocess.run(["dpkg-deb", "-c", path], capture_output=True, text=True, check=True).stdout
    return sorted(line.split()[5].removeprefix("./") for line in out.splitlines() if line.split()[5] != "./")


def depends(path):
    """Depends as {package name: the whole clause}."""
    out = {}
    for clause in field(path, "Depends").split(","):
        clause = clause.strip()
        if clause:
            out[clause.split()[0]] = clause
    return out


def installed_for(package, arch):
    r = subprocess.run(["dpkg-query", "-W", "-f", "${Status}", f"{package}:{arch}"], capture_output=True, text=True)
    return r.returncode == 0 and r.stdout.endswith("install ok installed")


def readelf(*args):
    return subprocess.run(["readelf", *args], capture_output=True, text=True, check=True).stdout


def check_package(package, arch, root):
    path = deb(package, arch)
    machine, _, flag = ARCHES[arch]
    check(field(path, "Package") == package and field(path, "Architecture") == arch and
          field(path, "Version") == VERSION, f"{os.path.basename(path)}: its control fields name it")
    amd64 = deb(package, "amd64")
    check(listing(path) == listing(amd64), f"{package} {arch}: the files of the amd64 package "
          f"(differ: {sorted(set(listing(path)) ^ set(listing(amd64)))})")

    programs = [p for p in listing(path) if p.startswith("usr/bin/") and not p.endswith("/")]
    check(programs, f"{package} {arch}: some programs")
    for program in programs:
        binary = os.path.join(root, program)
        header = readelf("-h", binary)
        check(f"Machine:                           {machine}" in header and (flag in header),
              f"{program} ({arch}) is built for {machine} {flag}: {header}")
        needed = [line.split("[", 1)[1].rstrip("]") for line in readelf("-d", binary).splitlines() if "(NEEDED)" in line]
        bad = [lib for lib in needed if any(word in lib.lower() for word in DESKTOP_WORDS)]
        check(needed and not bad, f"{program} ({arch}) loads no desktop library: {needed}")

    deps = depends(path)
    want = depends(amd64)
    check(sorted(deps) == sorted(want), f"{package} {arch}: the dependencies of the amd64 package: {deps} {want}")
    for name, clause in deps.items():
        check(not any(word in name for word in DESKTOP_WORDS), f"{package} {arch}: no desktop library: {clause}")
        if name == "modemswitchd":
            check(clause == f"modemswitchd (= {VERSION})", f"{package} {arch}: {clause}")
        else:
            check(installed_for(name, arch), f"{package} {arch}: {clause} is a package of {arch} "
                  f"(dpkg-shlibdeps found the library of {name}:{arch})")


def run_installed(arch, root):
    """The unpacked packages' own programs under qemu-user, as a user with a
    home of their own would run them after installing them."""
    qemu = [ARCHES[arch][1], "-L", "/"]
    home = tempfile.mkdtemp(prefix=f"cross-home-{arch}-")
    folder = os.path.join(home, ".config", "modemswitch")
    os.makedirs(folder)
    with open(os.path.join(folder, "com i dlit.ini"), "wb") as f:
        f.write(b"[params]\r\np1=6\r\np2=0\r\n")
    env = {k: v for k, v in os.environ.items() if k not in ("XDG_CONFIG_HOME", "DISPLAY")}
    env.update(HOME=home, LANG="C")
    modem_log = os.path.join(home, "modem.log")
    modem = subprocess.Popen([MODEM, "--port", "6", "--program", folder + "/", "--log", modem_log],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    log_path = os.path.join(home, "service.log")
    service = None
    try:
        wait_for(lambda: os.path.islink(os.path.join(folder, "ports", "com6")), 10, "the modem's port link")
        for program in ("modemswitchd", "modemswitch-request", "modemswitch-mqtt"):
            r = subprocess.run([*qemu, os.path.join(root, "usr/bin", program), "--version"], capture_output=True,
                               text=True, timeout=SLOW, env=env)
            check(r.returncode == 0 and VERSION in r.stdout, f"{program} --version ({arch}): {r.returncode} {r.stdout!r}")
        with open(log_path, "wb") as log:
            service = subprocess.Popen([*qemu, os.path.join(root, "usr/bin/modemswitchd")], stdout=log, stderr=log,
                                       cwd="/", env=env)

        def service_log():
            with open(log_path, encoding="utf-8", errors="replace") as f:
                return f.read()
        wait_for(lambda: os.path.exists(os.path.join(folder, "lamp-state.txt")) or service.poll() is not None, SLOW,
                 "the state file")
        check(service.poll() is None, f"the packaged modemswitchd runs ({arch}): {service_log()!r}")
        r = subprocess.run([*qemu, os.path.join(root, "usr/bin/modemswitch-request"), "on", "--wait", "30"],
                           capture_output=True, text=True, timeout=SLOW * 2, cwd="/", env=env)
        check(r.returncode == 0, f"the packaged request tool switches on ({arch}): {r.returncode} {r.stderr!r}")

        def commands():
            with open(modem_log, encoding="utf-8", errors="replace") as f:
                return [line.split('"')[1] for line in f if '"' in line]
        wait_for(lambda: commands() == ["ATH1"], SLOW, f"ATH1 at the virtual modem ({arch})")
        service.send_signal(signal.SIGTERM)
        check(service.wait(SLOW) == 0, f"SIGTERM ends it with 0 ({arch}): {service_log()!r}")
        check(folder in service_log(), f"it used ~/.config/modemswitch: {service_log()!r}")
    finally:
        if service and service.poll() is None:
            service.kill()
            service.wait(10)
        stop_process(modem)
        shutil.rmtree(home, ignore_errors=True)


def main():
    failed = 0
    tmp = tempfile.mkdtemp(prefix="cross-debs-")
    try:
        present = sorted(name for name in os.listdir(DIST) if name.endswith(".deb") and "_amd64." not in name)
        wanted = sorted(os.path.basename(deb(p, a)) for p in PACKAGES for a in ARCHES)
        steps = [("names", lambda: check(present == wanted, f"the packages for arm64 and armhf are {wanted}: {present}"))]
        for arch in ARCHES:
            root = os.path.join(tmp, arch)
            for package in PACKAGES:
                steps.append((f"{package} {arch}", lambda p=package, a=arch, r=root: (
                    subprocess.run(["dpkg-deb", "-x", deb(p, a), r], check=True), check_package(p, a, r))))
            steps.append((f"installed {arch}", lambda a=arch, r=root: run_installed(a, r)))
        for name, step in steps:
            try:
                step()
                print(f"ok: {name}", flush=True)
            except (Failure, subprocess.SubprocessError, OSError) as e:
                print(f"FAIL: {name}: {e}", flush=True)
                failed += 1
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
