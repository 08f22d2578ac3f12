#!/usr/bin/env python3
"""Checks the Windows release zip: its exact contents, the Russian guide
(UTF-8 with a byte order mark and CR LF line ends, so that Notepad shows it),
and for each .exe, read back with the MinGW tools: a stripped 64-bit GUI
(the request tool and the service: console) program whose version information (Russian and English) carries the
project's version, and whose one manifest asks to run as invoker, names
Windows 7 to 11 and asks for the common controls of version 6.

The guide also tells what a first-time user on Windows needs (the parts,
the checksum command, the adapters' drivers, Device Manager, the warnings
at the first start), and the two wiring drawings are PNG files.

With the setup as a third argument, the setup too: a 64-bit GUI program
with the project's version in its Russian and English version information,
the programs' icon, and a manifest that asks to run as invoker.

usage: check_windows_zip.py <zip> <version> [<setup.exe>]
"""

import os
import re
import subprocess
import struct
import sys
import tempfile
import xml.etree.ElementTree as ET
import zipfile

ZIP, VERSION = sys.argv[1:3]
SETUP = sys.argv[3] if len(sys.argv) > 3 else None
PREFIX = f"modemswitch-{VERSION}/"
SUPPORTED_OS = {
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  # Windows 7
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  # Windows 8
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  # Windows 8.1
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  # Windows 10 and 11
}
PROGRAMS = {
    "modemswitch": {"041904B0": ("Модем-выключатель", "Включение и выключение устройства через аналоговый модем"),
                    "040904B0": ("Modem Switch", "Switches a device on and off through an analog modem")},
    "reboottimer": {"041904B0": ("Таймер перезагрузки", "Перезагружает компьютер через 3 секунды"),
                    "040904B0": ("Reboot Timer", "Restarts the computer after 3 seconds")},
    "modemswitch-request": {"041904B0": ("Модем-выключатель", "Запрос переключения для модем-выключателя"),
                            "040904B0": ("Modem Switch", "Asks Modem Switch for a switching")},
    "modemswitchd": {"041904B0": ("Модем-выключатель", "Модем-выключатель без окна: консольная программа и служба"),
                     "040904B0": ("Modem Switch", "Modem Switch without a window: a console program and a service")},
}
CONSOLE = {"modemswitch-request", "modemswitchd"}
DRAWINGS = ["wiring-ru.png", "wiring-en.png"]
# What the guide must tell, each with the words that show it does (spaces
# stand for any line break).
GUIDE = {
    "the checksum command of every Windows from 7 on": [f"certutil -hashfile modemswitch-{VERSION}-setup.exe SHA256",
                                                        f"certutil -hashfile modemswitch-{VERSION}-windows.zip SHA256"],
    "the parts list": ["1N4007", "150–250 Ом", "T) на 1 А", "ПВС 3×0,75"],
    "the drivers of the USB–COM adapters": ["CH340", "CH341SER", "PL2303", "(Код 10)", "FTDI"],
    "Device Manager": ["Win+X", "devmgmt.msc", "«Порты (COM и LPT)»"],
    "the warnings at the first start": ["SmartScreen", "Windows 7", "предупреждение системы безопасности"],
    "the wiring drawing": ["wiring-ru.png", "в один провод"],
    "the installer and removing it": [f"modemswitch-{VERSION}-setup.exe", "Приложения и возможности",
                                      "Удалить и мои настройки"],
}

failures = []


def check(condition, what):
    print(("ok: " if condition else "FAIL: ") + what)
    if not condition:
        failures.append(what)


def rc_string(text):
    """A string of windres's resource script output, without its quotes."""
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c == '"' and text[i + 1:i + 2] == '"':
            out.append('"')
            i += 2
        elif c == "\\":
            n = text[i + 1]
            if n == "x":
                m = re.match(r"[0-9a-fA-F]{1,4}", text[i + 2:])
                out.append(chr(int(m.group(0), 16)))
                i += 2 + len(m.group(0))
            elif n in "01234567":
                m = re.match(r"[0-7]{1,3}", text[i + 1:])
                out.append(chr(int(m.group(0), 8)))
                i += 1 + len(m.group(0))
            else:
                out.append({"n": "\n", "r": "\r", "t": "\t"}.get(n, n))
                i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def resources(exe):
    r = subprocess.run(["x86_64-w64-mingw32-windres", "-i", exe, "-O", "rc"], capture_output=True, text=True,
                       errors="replace", timeout=60)
    check(r.returncode == 0, f"windres reads the resources of {os.path.basename(exe)}")
    return r.stdout


def version_info(rc):
    """FILEVERSION and {block: {name: value}} of the VERSIONINFO resource."""
    m = re.search(r"^1 VERSIONINFO\n(.*?)^END", rc, re.M | re.S)
    if not m:
        return None, {}
    body = m.group(1)
    fixed = re.search(r"FILEVERSION ([0-9, ]+)", body)
    blocks, current = {}, None
    for line in body.splitlines():
        b = re.match(r'\s*BLOCK "([0-9A-Fa-f]{8})"', line)
        if b:
            current = blocks.setdefault(b.group(1).upper(), {})
            continue
        v = re.match(r'\s*VALUE "(\w+)", L?"(.*)"\s*$', line)
        if v and current is not None:
            current[v.group(1)] = rc_string(v.group(2))
    return fixed.group(1).replace(" ", "") if fixed else None, blocks


def manifests(rc):
    found = []
    for m in re.finditer(r"^1 24 .*?\nBEGIN\n(.*?)^END", rc, re.M | re.S):
        parts = re.findall(r'^\s*"(.*)"\s*$', m.group(1), re.M)
        found.append("".join(rc_string(p) for p in parts))
    return found


def check_program(name, exe):
    kind = subprocess.run(["file", "-b", exe], capture_output=True, text=True, timeout=30).stdout
    subsystem = "console" if name in CONSOLE else "GUI"
    check(f"PE32+ executable ({subsystem}) x86-64" in kind,
          f"{name}.exe is a 64-bit Windows {subsystem} program ({kind.strip()})")
    sections = subprocess.run(["x86_64-w64-mingw32-objdump", "-h", exe], capture_output=True, text=True,
                              timeout=30).stdout
    check(".debug" not in sections, f"{name}.exe is stripped")

    rc = resources(exe)
    fixed, blocks = version_info(rc)
    major, minor, patch = VERSION.split(".")
    check(fixed == f"{major},{minor},{patch},0", f"{name}.exe: FILEVERSION {fixed}")
    for block, (product, description) in PROGRAMS[name].items():
        values = blocks.get(block, {})
        check(values.get("ProductName") == product and values.get("FileDescription") == description,
              f"{name}.exe [{block}]: {values.get('ProductName')!r}, {values.get('FileDescription')!r}")
        check(values.get("FileVersion") == VERSION and values.get("ProductVersion") == VERSION,
              f"{name}.exe [{block}]: version {values.get('FileVersion')} / {values.get('ProductVersion')}")
        check(values.get("OriginalFilename") == f"{name}.exe", f"{name}.exe [{block}]: OriginalFilename")
    if name not in CONSOLE:
        check("ICON0" in rc, f"{name}.exe still has its icon ICON0")

    found = manifests(rc)
    check(len(found) == 1, f"{name}.exe has one manifest ({len(found)})")
    if not found:
        return
    tree = ET.fromstring(found[0].encode("utf-8"))
    ns = {"v1": "urn:schemas-microsoft-com:asm.v1", "v3": "urn:schemas-microsoft-com:asm.v3",
          "c": "urn:schemas-microsoft-com:compatibility.v1"}
    level = tree.find(".//v3:requestedExecutionLevel", ns)
    check(level is not None and level.get("level") == "asInvoker", f"{name}.exe runs as invoker")
    ids = {e.get("Id") for e in tree.findall(".//c:supportedOS", ns)}
    check(ids == SUPPORTED_OS, f"{name}.exe names Windows 7, 8, 8.1 and 10/11")
    controls = [e for e in tree.findall(".//v1:dependentAssembly/v1:assemblyIdentity", ns)
                if e.get("name") == "Microsoft.Windows.Common-Controls"]
    check(len(controls) == 1 and controls[0].get("version") == "6.0.0.0",
          f"{name}.exe asks for the common controls of version 6")
    identity = tree.find("v1:assemblyIdentity", ns)
    check(identity is not None and identity.get("version") == VERSION + ".0", f"{name}.exe: manifest version")


def check_setup(exe):
    name = os.path.basename(exe)
    check(name == f"modemswitch-{VERSION}-setup.exe", f"the setup is named {name}")
    kind = subprocess.run(["file", "-b", exe], capture_output=True, text=True, timeout=30).stdout
    check("PE32+ executable (GUI) x86-64" in kind, f"{name} is a 64-bit Windows GUI program ({kind.strip()})")
    rc = resources(exe)
    # One version resource per language.
    blocks = {}
    for m in re.finditer(r"^1 VERSIONINFO\n(.*?)^END", rc, re.M | re.S):
        fixed, found = version_info(m.group(0) + "\nEND")
        check(fixed == ",".join(VERSION.split(".")) + ",0", f"{name}: FILEVERSION {fixed}")
        for block, values in found.items():
            blocks[block[:4]] = values
    for language, product in (("0409", "Modem Switch"), ("0419", "Модем-выключатель")):
        values = blocks.get(language, {})
        check(values.get("ProductName") == product and values.get("ProductVersion") == VERSION,
              f"{name} [{language}]: {values.get('ProductName')!r} {values.get('ProductVersion')!r}")
    check("RT_GROUP_ICON" in rc, f"{name} has an icon")
    data = open(exe, "rb").read()
    start, end = data.find(b"<assembly"), data.find(b"</assembly>")
    manifest = data[start:end + len(b"</assembly>")] if start >= 0 and end > start else b""
    level = re.search(rb'requestedExecutionLevel level="(\w+)"', manifest)
    check(level is not None and level.group(1) == b"asInvoker", f"{name} runs as invoker, without administrator rights")


def main():
    with zipfile.ZipFile(ZIP) as z:
        names = z.namelist()
        want = ([PREFIX] + [PREFIX + name + ".exe" for name in PROGRAMS] + [PREFIX + "README-ru.txt"]
                + [PREFIX + name for name in DRAWINGS])
        check(sorted(names) == sorted(want), f"the zip holds exactly {want}" + ("" if sorted(names) == sorted(want)
                                                                                else f" (it holds {names})"))
        with tempfile.TemporaryDirectory() as tmp:
            z.extractall(tmp)
            guide = open(os.path.join(tmp, PREFIX, "README-ru.txt"), "rb").read()
            check(guide.startswith(b"\xef\xbb\xbf"), "README-ru.txt starts with the UTF-8 byte order mark")
            text = guide[3:].decode("utf-8")
            lines = text.split("\n")
            check(all(line.endswith("\r") for line in lines[:-1]) and lines[-1] == "",
                  "README-ru.txt has CR LF line ends")
            check(f"версия {VERSION}" in text and "@" not in text, "README-ru.txt names the version")
            check("AT&D0" in text and "Сброс" in text and "Диспетчер устройств" in text,
                  "README-ru.txt explains the port, Сброс and DTR")
            for what, words in GUIDE.items():
                # Words as the text reads, whatever its line breaks.
                flowing = " ".join(text.split())
                missing = [w for w in words if w not in flowing]
                check(not missing, f"README-ru.txt tells {what}" + (f" (missing: {missing})" if missing else ""))
            for name in DRAWINGS:
                data = open(os.path.join(tmp, PREFIX, name), "rb").read()
                width, height = struct.unpack(">II", data[16:24]) if len(data) >= 24 else (0, 0)
                check(data.startswith(b"\x89PNG\r\n\x1a\n") and width >= 800 and height >= 400,
                      f"{name} is a drawing of {width} x {height} pixels")
            for name in PROGRAMS:
                check_program(name, os.path.join(tmp, PREFIX, name + ".exe"))
    if SETUP:
        check_setup(SETUP)
    print(f"{len(failures)} failed" if failures else "the Windows zip: all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
