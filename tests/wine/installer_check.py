#!/usr/bin/env python3
"""The Windows setup under Wine, as a user meets it, in one fresh prefix:

  refused    a silent install into Program Files, which the user cannot
             write, ends with exit code 2 and leaves nothing; with its pages
             under a Russian UI the folder page says why, in Russian
  old        a silent install of the older build; modemswitch.exe, started
             from there, keeps a setting typed in its window
  running    the newer setup, while that modemswitch.exe runs, changes
             nothing and ends with exit code 3
  upgrade    the newer setup (silent, /AUTOSTART) replaces every program,
             keeps the setting, writes the shortcuts and the registry
             values of "Apps and features"
  switching  the installed modemswitch.exe shows the kept setting and
             switches: ATH1\\r, then ATH\\r, on a pseudo-terminal behind com6
  uninstall  the uninstaller, silent as QuietUninstallString runs it, leaves
             the user's files and nothing else: no program, no shortcut, no
             registry key
  russian    under a Russian UI, the shortcuts' Russian names

    installer_check.py <wine> <tools folder> <results> <setup.exe> <older setup.exe> <box> <locales> <version>

The tools folder holds window_probe.exe; the box is the folder the setup
was made from. WINEPREFIX and DISPLAY are the caller's.
"""
import glob
import os
import subprocess
import sys
import time

import programs_check as pc

WINE, TOOLS, RESULTS, SETUP, OLD_SETUP, BOX, LOCALES, VERSION = sys.argv[1:9]
PREFIX = os.environ["WINEPREFIX"]
DRIVE_C = os.path.join(PREFIX, "drive_c")
KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\modemswitch"
PROGRAMS = ["modemswitch.exe", "reboottimer.exe", "modemswitch-request.exe", "modemswitchd.exe", "README-ru.txt",
            "wiring-ru.png", "wiring-en.png"]
USER_FILES = {"com i dlit.ini", "vr.ini", "mqtt.ini", "mqtt-id.ini", "lamp-state.txt", "ports", "ports/com3"}
check = pc.check


def user_folder():
    users = [u for u in glob.glob(os.path.join(DRIVE_C, "users", "*")) if os.path.basename(u) != "Public"]
    return users[0]


USER = user_folder()
INSTALLED = os.path.join(USER, "AppData", "Local", "Programs", "modemswitch")
START_MENU = os.path.join(USER, "AppData", "Roaming", "Microsoft", "Windows", "Start Menu", "Programs")
# shell:startup, which Wine spells StartUp.
STARTUP = next((os.path.join(START_MENU, d) for d in os.listdir(START_MENU) if d.lower() == "startup"),
               os.path.join(START_MENU, "Startup"))
DESKTOP = os.path.realpath(os.path.join(USER, "Desktop"))
PROGRAM_FILES = os.path.join(DRIVE_C, "Program Files")


def command(exe, *args):
    """wine's command for the setup. NSIS takes /D= only unquoted and last,
    and wine quotes each argument that holds a space: given word by word, a
    folder with spaces reaches the setup as a user types it."""
    words = []
    for arg in args:
        words += arg.split(" ")
    return [WINE, exe] + words


def run_setup(exe, *args, env=None, timeout=120):
    r = subprocess.run(command(exe, *args), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       env=env, timeout=timeout)
    return r.returncode


def registry():
    """The values of the uninstall entry as {name: (type, data)}; None when
    there is no such key."""
    r = subprocess.run([WINE, "reg", "query", KEY], capture_output=True, text=True, errors="replace", timeout=60)
    if r.returncode != 0:
        return None
    values = {}
    for line in r.stdout.splitlines():
        parts = line.strip().split(None, 2)
        if len(parts) >= 2 and parts[1].startswith("REG_"):
            values[parts[0]] = (parts[1], parts[2] if len(parts) == 3 else "")
    return values


def listing(folder):
    """Every file and folder below folder, as relative paths."""
    found = set()
    for top, dirs, files in os.walk(folder):
        for name in dirs + files:
            found.add(os.path.relpath(os.path.join(top, name), folder))
    return found


def same_as(folder, names):
    return all(os.path.exists(os.path.join(folder, n)) and
               open(os.path.join(folder, n), "rb").read() == open(os.path.join(BOX, n), "rb").read()
               for n in names)


def links_to(lnk, target):
    """Whether a shortcut file names this target, in the ANSI or UTF-16
    strings of its link information."""
    data = open(lnk, "rb").read() if os.path.exists(lnk) else b""
    return target.encode() in data or target.encode("utf-16-le") in data


def section_refused(probe):
    program_files_locked = lock(PROGRAM_FILES)
    try:
        target = r"C:\Program Files\modemswitch"
        code = run_setup(SETUP, "/S", "/D=" + target)
        check(code == 2, "a silent install into %s ends with exit code 2 (%s)" % (target, code))
        check(not os.path.exists(os.path.join(PROGRAM_FILES, "modemswitch")) and registry() is None
              and not os.path.exists(os.path.join(START_MENU, "Modem Switch")),
              "and leaves no folder, no registry key and no shortcut")
        # The folder page, in Russian, with the folder given: Enter is its
        # Next, and the refusal comes before anything is installed.
        env = dict(os.environ, LOCPATH=LOCALES, LANG="ru_RU.UTF-8", LC_ALL="")
        setup = subprocess.Popen(command(SETUP, "/D=" + target), env=env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        try:
            def folder_page():
                return next((w for w in probe.windows() if any(c["text"] == target for c in w["children"])
                             and probe.foreground() == w["hwnd"]), None)
            page = pc.wait_for(folder_page, 60, 0.2)
            check(page is not None and "Модем-выключатель" in page["title"],
                  "under a Russian UI the folder page, titled in Russian, shows the folder (%s)"
                  % (page and page["title"]))
            said = None
            if page:
                pc.key("Return")
                texts = lambda: [c["text"] for w in probe.windows() for c in w["children"]]
                said = pc.wait_for(lambda: next((t for t in texts() if "нельзя записывать" in t), None), 30, 0.2)
            check(said is not None and target in said, "Next on that folder says why it is refused: %r" % said)
        finally:
            setup.kill()
            setup.wait()
    finally:
        unlock(PROGRAM_FILES, program_files_locked)


def lock(folder):
    """Makes a folder unwritable for the user Wine runs as; root ignores
    permissions but not the immutable attribute."""
    if os.geteuid() == 0:
        subprocess.run(["chattr", "+i", folder], check=True)
        return "chattr"
    os.chmod(folder, 0o555)
    return "chmod"


def unlock(folder, how):
    if how == "chattr":
        subprocess.run(["chattr", "-i", folder], check=True)
    else:
        os.chmod(folder, 0o755)


def start_installed(probe):
    pc.PROG = INSTALLED
    return pc.start_main(probe)


def section_old(probe):
    code = run_setup(OLD_SETUP, "/S")
    check(code == 0, "the older setup installs silently (%s)" % code)
    check(all(os.path.exists(os.path.join(INSTALLED, n)) for n in PROGRAMS),
          "its programs are in %s" % os.path.relpath(INSTALLED, DRIVE_C))
    check((registry() or {}).get("DisplayVersion", (None, None))[1] == "1.0.0", "the entry says 1.0.0")
    program, window = start_installed(probe)
    if window:
        params = pc.type_settings(window, "6", "2")
        check(params.get("p1") == "6" and params.get("p2") == "2", "typing 6 and 2 in its window keeps them: %r"
              % params)
    return program


def section_running(program):
    code = run_setup(SETUP, "/S")
    check(code == 3, "the newer setup, silent, while modemswitch.exe runs, ends with exit code 3 (%s)" % code)
    check(not same_as(INSTALLED, ["modemswitch.exe"]) and
          (registry() or {}).get("DisplayVersion", (None, None))[1] == "1.0.0"
          and not os.path.exists(os.path.join(INSTALLED, ".setup-new")),
          "and leaves the older programs and entry as they were")
    pc.close_main(program)


def section_upgrade():
    code = run_setup(SETUP, "/S", "/AUTOSTART")
    check(code == 0, "the newer setup upgrades silently (%s)" % code)
    check(same_as(INSTALLED, PROGRAMS), "every program of the box replaced the older one")
    params = (pc.ini("com i dlit.ini") or {}).get("params", {})
    check(params.get("p1") == "6" and params.get("p2") == "2", "the typed setting is kept: %r" % params)
    uninstaller = os.path.join(INSTALLED, "uninstall.exe")
    rc = subprocess.run(["x86_64-w64-mingw32-windres", "-i", uninstaller, "-O", "rc"], capture_output=True, text=True,
                        errors="replace", timeout=60).stdout if os.path.exists(uninstaller) else ""
    check('VALUE "ProductVersion", "%s"' % VERSION in rc and "RT_GROUP_ICON" in rc,
          "the uninstaller is there, with the version information and the icon")
    check(not {".setup-new", ".setup-old"} & listing(INSTALLED), "no half-way folder is left")

    folder = os.path.join(START_MENU, "Modem Switch")
    want = {"Modem Switch.lnk": "modemswitch.exe", "Reboot Timer.lnk": "reboottimer.exe",
            "Guide (in Russian).lnk": "README-ru.txt", "Uninstall Modem Switch.lnk": "uninstall.exe"}
    got = set(os.listdir(folder)) if os.path.isdir(folder) else set()
    check(got == set(want), "the Start menu folder holds %s (%s)" % (sorted(want), sorted(got)))
    for lnk, target in want.items():
        check(links_to(os.path.join(folder, lnk), target), "%s points to %s" % (lnk, target))
    check(links_to(os.path.join(DESKTOP, "Modem Switch.lnk"), "modemswitch.exe"), "a desktop shortcut")
    check(links_to(os.path.join(STARTUP, "Modem Switch.lnk"), "modemswitch.exe"),
          "/AUTOSTART: a shortcut in the Startup folder")

    values = registry() or {}
    location = "C:\\" + os.path.relpath(INSTALLED, DRIVE_C).replace("/", "\\")
    expected = {
        "DisplayName": ("REG_SZ", "Modem Switch"),
        "DisplayVersion": ("REG_SZ", VERSION),
        "Publisher": ("REG_SZ", "The modemswitch authors"),
        "DisplayIcon": ("REG_SZ", location + "\\modemswitch.exe,0"),
        "InstallLocation": ("REG_SZ", location),
        "UninstallString": ("REG_SZ", '"%s\\uninstall.exe"' % location),
        "QuietUninstallString": ("REG_SZ", '"%s\\uninstall.exe" /S' % location),
        "NoModify": ("REG_DWORD", "0x1"),
        "NoRepair": ("REG_DWORD", "0x1"),
    }
    for name, value in expected.items():
        check(values.get(name) == value, "%s = %s (%s)" % (name, value, values.get(name)))
    size = values.get("EstimatedSize", ("", "0"))
    check(size[0] == "REG_DWORD" and int(size[1], 16) >= 1024, "EstimatedSize in KiB: %s" % (size,))
    return values


def section_switching(probe):
    modem = pc.Modem(6)
    program, window = start_installed(probe)
    if window:
        check(probe.child_text(pc.MAIN_TITLE, 400, 30) == "6" and probe.child_text(pc.MAIN_TITLE, 400, 90) == "2",
              "the installed modemswitch.exe shows the kept setting 6 and 2")
        pc.click(window, *pc.centre(pc.SWITCH))
        modem.wait_commands(2, 6)
        check([c for _, c in modem.commands()][:2] == [b"ATH1\r", b"ATH\r"],
              "one click switches on and, after the pulse, off: %r" % [c for _, c in modem.commands()])
        pc.close_main(program)
    modem.close()


def section_uninstall(values):
    # The files a user may have next to the program besides the settings.
    for name, text in (("vr.ini", "[znah]\n"), ("mqtt.ini", "[broker]\nhost=127.0.0.1\n"),
                       ("mqtt-id.ini", "[id]\nid=abc\n")):
        pc.write_file(name, text)
    os.makedirs(os.path.join(INSTALLED, "ports"), exist_ok=True)
    open(os.path.join(INSTALLED, "ports", "com3"), "w").close()
    check(os.path.exists(os.path.join(INSTALLED, "lamp-state.txt")), "modemswitch.exe left its lamp-state.txt")
    quiet = values.get("QuietUninstallString", ("", ""))[1]
    uninstaller = quiet.rsplit(" /S", 1)[0].strip('"')
    # The uninstaller runs a copy of itself from the temporary folder and
    # returns at once: the end is the folder holding the user's files alone.
    code = run_setup(uninstaller, "/S")
    check(code == 0, "the silent uninstall starts (%s)" % code)
    gone = pc.wait_for(lambda: listing(INSTALLED) == USER_FILES and registry() is None, 60, 0.5)
    check(gone, "the silent uninstall leaves exactly the user's files: %s" % sorted(listing(INSTALLED)))
    check(registry() is None, "the uninstall entry is gone")
    leftovers = [p for p in (os.path.join(START_MENU, "Modem Switch"), os.path.join(DESKTOP, "Modem Switch.lnk"),
                             os.path.join(STARTUP, "Modem Switch.lnk")) if os.path.exists(p)]
    check(not leftovers, "no shortcut is left: %s" % leftovers)


def section_russian():
    """Under a Russian UI the shortcuts have Russian names; a second silent
    uninstall takes them away again."""
    env = dict(os.environ, LOCPATH=LOCALES, LANG="ru_RU.UTF-8", LC_ALL="")
    code = run_setup(SETUP, "/S", "/NODESKTOP", env=env)
    check(code == 0, "under a Russian UI the setup installs silently (%s)" % code)
    folder = os.path.join(START_MENU, "Модем-выключатель")
    want = {"Модем-выключатель.lnk", "Таймер перезагрузки.lnk", "Руководство.lnk", "Удалить Модем-выключатель.lnk"}
    got = set(os.listdir(folder)) if os.path.isdir(folder) else set()
    check(got == want, "its Start menu folder «Модем-выключатель» holds %s (%s)" % (sorted(want), sorted(got)))
    check(not os.path.exists(os.path.join(DESKTOP, "Модем-выключатель.lnk")), "/NODESKTOP: no desktop shortcut")
    run_setup(os.path.join(INSTALLED, "uninstall.exe"), "/S", env=env)
    check(pc.wait_for(lambda: registry() is None and not os.path.exists(folder), 60, 0.5),
          "and its uninstaller removes them")


def main():
    pc.PROG = TOOLS
    probe = pc.Probe()
    try:
        pc.PROG = INSTALLED
        started = time.monotonic()
        section_refused(probe)
        program = section_old(probe)
        if program:
            section_running(program)
        values = section_upgrade()
        section_switching(probe)
        section_uninstall(values)
        section_russian()
        pc.info("the installer checks took %.1f s" % (time.monotonic() - started))
    finally:
        probe.close()
    return 1 if pc.failures else 0


if __name__ == "__main__":
    sys.exit(main())
