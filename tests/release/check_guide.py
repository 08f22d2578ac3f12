#!/usr/bin/env python3
"""Checks the guides (README.md, README.ru.md) and the manual pages:

  pictures   every picture a README names exists and is a PNG or SVG file
  contents   the contents list every section (## heading) of the README, and
             every link to a heading within it leads to one
  mqtt.ini   the mqtt.ini sample of each README reads, with the project's own
             INI code, to the values its lines show: as it stands, and with
             every commented-out key taken in; a note never shares a line
             with a key (an INI line has no end-of-line comment, so a note
             there would become part of the value); both READMEs' samples
             give the same keys and values
  man        no manual page, rendered at every width from 50 to 80 columns,
             hyphenates a name that a page marks with \\% (commands, paths,
             files) or a word that looks like a command or a path, nor breaks
             a word right after a bracket or a quote, nor starts a line with
             an em dash
  home       no placeholder address (example.org and the like) in anything a
             user sees: the guides, the manual pages, the packaging, the
             programs' sources; with a home address set, every guide names it
  commands   each README gives the commands a reader needs on the way: the
             Raspberry Pi's architecture and the copy to it, Windows' Device
             Manager, checksum and OpenSSH server, the Linux download folder
             and su
  name       the device's name in Home Assistant, as the MQTT bridge's source
             says it, is the name of the desktop entry and the metainfo, in
             Russian and in English
  lamp-state the lines of lamp-state.txt that the manual pages and the
             READMEs describe are the keys the program writes, in its order,
             and the number of lines they give is the program's

usage: check_guide.py --root DIR --ini-value PROGRAM [--home-url URL] [--man PAGE...]
  DIR      the source tree (README.md, README.ru.md)
  PROGRAM  tests/release/ini_value, built from the project's INI code
  URL      the build's home address (MODEMSWITCH_HOME_URL); empty: none
  PAGE     manual pages, plain or gzipped (the sources or the packaged ones)
Prints one line per check ("ok: ..." or "FAIL: ..."); exit code 0 when all
pass, 1 otherwise.
"""

import argparse
import gzip
import os
import re
import subprocess
import sys
import tempfile
import unicodedata

READMES = ("README.md", "README.ru.md")
CONTENTS_HEADINGS = ("Contents", "Содержание")
MQTT_SECTION = "mqtt"


# ---- pictures --------------------------------------------------------------

def named_pictures(text):
    """(line number, path) of every local picture a Markdown text names: as
    an image or as a link to a picture file."""
    found = []
    for number, line in enumerate(text.splitlines(), 1):
        for m in re.finditer(r"!?\[[^\]]*\]\(([^)\s]+)\)", line):
            target = m.group(1)
            if re.match(r"[a-z]+:", target) or target.startswith("#"):
                continue
            if m.group(0).startswith("!") or re.search(r"\.(png|svg|jpe?g|gif)$", target, re.I):
                found.append((number, target))
    return found


def picture_faults(root, name, text):
    faults = []
    for number, target in named_pictures(text):
        path = os.path.join(root, target)
        if not os.path.isfile(path):
            faults.append(f"{name}:{number}: the picture {target} does not exist")
            continue
        with open(path, "rb") as f:
            head = f.read(256)
        if target.lower().endswith(".png") and not head.startswith(b"\x89PNG\r\n\x1a\n"):
            faults.append(f"{name}:{number}: {target} is not a PNG file")
        if target.lower().endswith(".svg") and b"<svg" not in head and not head.startswith(b"<?xml"):
            faults.append(f"{name}:{number}: {target} is not an SVG file")
    return faults


# ---- contents --------------------------------------------------------------

def slug(heading):
    """The anchor GitHub gives a heading: lower case, punctuation dropped
    (letters of every script, digits, "-" and "_" kept), blanks as "-"."""
    text = heading.strip().lower()
    kept = []
    for ch in text:
        if ch in " -_" or unicodedata.category(ch)[0] in "LN":
            kept.append("-" if ch == " " else ch)
    return "".join(kept)


def headings(text):
    """(level, title) of the Markdown headings outside code blocks."""
    found = []
    fenced = False
    for line in text.splitlines():
        if line.startswith("```"):
            fenced = not fenced
            continue
        m = re.match(r"(#{1,6}) (.+?)\s*$", line)
        if m and not fenced:
            found.append((len(m.group(1)), m.group(2)))
    return found


def anchors(text):
    """The anchors of all headings, numbered as GitHub numbers repeats."""
    seen = {}
    out = set()
    for _, title in headings(text):
        base = slug(title)
        count = seen.get(base, 0)
        out.add(base if count == 0 else f"{base}-{count}")
        seen[base] = count + 1
    return out


def contents_faults(name, text):
    faults = []
    titles = [title for level, title in headings(text) if level == 2]
    contents = [t for t in titles if t in CONTENTS_HEADINGS]
    if not contents:
        return [f"{name}: no contents section ({' or '.join(CONTENTS_HEADINGS)})"]
    start = text.index("\n## " + contents[0])
    end = text.find("\n## ", start + 1)
    listed = set(re.findall(r"\]\(#([^)]+)\)", text[start:end if end >= 0 else len(text)]))
    for title in titles:
        if title in CONTENTS_HEADINGS:
            continue
        if slug(title) not in listed:
            faults.append(f"{name}: the contents do not list the section \"{title}\"")
    known = anchors(text)
    for number, line in enumerate(text.splitlines(), 1):
        for target in re.findall(r"\]\(#([^)]+)\)", line):
            if target not in known:
                faults.append(f"{name}:{number}: the link #{target} leads to no heading")
    return faults


# ---- the mqtt.ini sample ---------------------------------------------------

KEY = r"[A-Za-z_][A-Za-z0-9_]*"
# What a note after a value looks like: two blanks, a tab, a bracket or an
# end-of-line comment mark after a blank.
NOTE_IN_VALUE = re.compile(r"  |\t| \(| ;| #| //")


def mqtt_sample(text):
    """The lines of the README's mqtt.ini sample (the indented block that
    starts with "[mqtt]"), without their indentation; None without one."""
    lines = text.splitlines()
    for i, line in enumerate(lines):
        if line.strip() == f"[{MQTT_SECTION}]" and line.startswith("    "):
            indent = len(line) - len(line.lstrip(" "))
            block = []
            for follow in lines[i:]:
                if not follow.strip() or len(follow) - len(follow.lstrip(" ")) < indent:
                    break
                block.append(follow[indent:])
            return block
    return None


def read_values(ini_value, lines, keys):
    """{key: value or None} as the project's INI code reads the lines."""
    with tempfile.NamedTemporaryFile("w", suffix=".ini", delete=False, encoding="utf-8") as f:
        f.write("\r\n".join(lines) + "\r\n")
        path = f.name
    try:
        r = subprocess.run([ini_value, path, MQTT_SECTION, *keys], capture_output=True, text=True, timeout=30,
                           check=True)
    finally:
        os.unlink(path)
    values = {}
    for key, out in zip(keys, r.stdout.split("\n")):
        values[key] = out.split("\t", 1)[1] if out.startswith("found\t") else None
    return values


def sample_faults(ini_value, name, lines):
    """The faults of one sample and the values it says, as
    (faults, {key: value})."""
    if lines is None:
        return [f"{name}: no mqtt.ini sample (an indented block starting with [{MQTT_SECTION}])"], {}
    faults = []
    active, commented, said = [], [], {}
    for line in lines[1:]:
        m = re.fullmatch(rf"({KEY})=(.*)", line)
        c = re.fullmatch(rf";\s*({KEY})=(.*)", line)
        if m:
            key, value = m.groups()
            active.append(key)
        elif c:
            key, value = c.groups()
            commented.append(key)
        elif line.startswith(";"):
            continue
        else:
            faults.append(f"{name}: mqtt.ini sample: \"{line}\" is neither a key nor a note (\";\")")
            continue
        value = value.strip()
        if NOTE_IN_VALUE.search(value):
            faults.append(f"{name}: mqtt.ini sample: the note after {key}= would become part of its value "
                          f"(\"{value}\"); put it on a line of its own")
        said[key] = value
    keys = list(said)
    if not keys:
        return faults + [f"{name}: mqtt.ini sample holds no key"], said
    as_is = read_values(ini_value, lines, keys)
    for key in keys:
        want = said[key] if key in active else None
        if as_is[key] != want:
            faults.append(f"{name}: mqtt.ini sample as it stands: {key} reads {as_is[key]!r}, the sample says "
                          f"{want!r}")
    taken_in = [re.sub(rf"^;\s*(?={KEY}=)", "", line) for line in lines]
    uncommented = read_values(ini_value, taken_in, keys)
    for key in commented:
        if uncommented[key] != said[key]:
            faults.append(f"{name}: mqtt.ini sample with {key} taken in: it reads {uncommented[key]!r}, the sample "
                          f"says {said[key]!r}")
    return faults, said


# ---- manual pages ----------------------------------------------------------

def page_source(page):
    opener = gzip.open if page.endswith(".gz") else open
    with opener(page, "rt", encoding="utf-8") as f:
        return f.read()


def marked_names(source):
    """The names a page marks with \\% at the start of a word, as printed."""
    names = set()
    for m in re.finditer(r"\\%((?:\\[-e~&]|\\f[BIRP]|\\\([A-Za-z]{2}|[^\s\"\\])+)", source):
        word = m.group(1)
        word = re.sub(r"\\f[BIRP]|\\&|\\\(F[oc]", "", word)
        word = word.replace("\\-", "-").replace("\\e", "\\").split("\\~")[0]
        word = word.strip("([«\"").rstrip(".,;:)]»\"")
        if len(word) >= 5:
            names.add(word)
    return names


# A name that breaks at one width often fits at another, so the pages are
# rendered at every width a terminal commonly has, not only at 80.
WIDTHS = range(50, 81)


# Commands of the system that the pages name in their text without a
# reference to a manual page of theirs.
COMMANDS = {"systemd", "crontab", "inotify", "polkit", "elogind", "dialout", "chmod"}


def program_names(source):
    """The programs a page names as manual pages: its own title and every
    reference such as .BR \\%systemctl (1)."""
    found = set()
    m = re.search(r"^\.TH\s+\"?([A-Za-z0-9_-]+)", source, re.M)
    if m:
        found.add(m.group(1).lower())
    for m in re.finditer(r"^\.BR\s+(?:\\%)?((?:\\-|[A-Za-z0-9_.])+)\s+\(\d\)", source, re.M):
        found.add(m.group(1).replace("\\-", "-"))
    return found


def is_name(word, programs):
    """Whether a marked word is a name that must never break. A page also
    marks ordinary words (a value such as "running", a product such as Home
    Assistant) that may break where the same word stands as plain text; a
    word of letters alone is a name only when it is a program's or contains
    one (modemswitch's, modemswitchd)."""
    if re.search(r"[^A-Za-zА-Яа-яЁё]", word) or re.search(r".[A-Z]", word):
        return True
    return any(program in word for program in programs | COMMANDS)


def rendered(page, width=80):
    env = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH=str(width), MAN_KEEP_FORMATTING="")
    r = subprocess.run(["man", "-l", page], capture_output=True, text=True, env=env, timeout=60)
    return re.sub(r".\x08", "", r.stdout)


def looks_like_name(word):
    return bool(re.search(r"[/~$_@]|[A-Za-z0-9]\.[A-Za-z]", word))


def break_faults(label, text, names):
    """Hyphenations at the ends of the rendered lines that cut a name, or
    that come right after a bracket or a quote."""
    faults = []
    lines = text.splitlines()
    for i, line in enumerate(lines):
        if not line.endswith("\u2010"):
            continue
        before = line[:-1].split()[-1] if line[:-1].split() else ""
        after = next((ln.split()[0] for ln in lines[i + 1:] if ln.strip()), "")
        joined = before + after
        cut = len(before)
        why = None
        if not re.search(r"\w", before):
            why = "a break right after a bracket or a quote"
        elif looks_like_name(joined.strip(".,;:()[]«»\"")):
            why = "a break inside a command or a path"
        else:
            for name in names:
                at = joined.find(name)
                while at >= 0:
                    if at < cut < at + len(name):
                        why = f"a break inside {name}"
                        break
                    at = joined.find(name, at + 1)
                if why:
                    break
        if why:
            faults.append(f"{label}: line {i + 1}: \"{before}\u2010 {after}\": {why}")
    return faults


def dash_faults(label, text):
    """Rendered lines that start with an em dash: the break came before the
    dash, which a page keeps on the line of the word before it with an
    unbreakable space (\\~\\(em)."""
    faults = []
    for i, line in enumerate(text.splitlines()):
        if line.lstrip().startswith("\u2014"):
            faults.append(f"{label}: line {i + 1}: \"{line.strip()[:40]}\": a line that starts with an em dash")
    return faults


def page_faults(page, names, widths=WIDTHS):
    """The breaks of break_faults and the lines of dash_faults at each width,
    each reported once, with the widths where it shows."""
    seen = {}
    for width in widths:
        text = rendered(page, width)
        for fault in break_faults(page, text, names) + dash_faults(page, text):
            what = fault.split(": ", 2)[-1]
            if width not in seen.setdefault(what, []):
                seen[what].append(width)
    return [f"{page}: {what} at {widths_text(ws)} columns" for what, ws in seen.items()]


def widths_text(widths):
    return str(widths[0]) if len(widths) == 1 else f"{len(widths)} widths, {widths[0]} to {widths[-1]}"


# ---- the home address ------------------------------------------------------

# Web addresses that stand for no real site (RFC 2606 and RFC 6761). The
# domain of an e-mail address is not one: the packages' maintainer address
# (packaging/changelog) is the maintainer's to give.
PLACEHOLDER = re.compile(r"(?<![@\w.-])(?:[a-z0-9-]+\.)*example\.(?:org|com|net)\b"
                         r"|(?<![@\w.-])[a-z0-9.-]+\.(?:example|invalid|test)/", re.I)
# What a user sees: the guides, the manual pages, the drawings, the
# packaging and the programs' sources (their messages, their records). The
# tests' fixtures may use a placeholder: nobody reads them as an address.
SEEN_DIRS = ("docs", "packaging", "resources", "platform", "core", "elements", "modemswitch", "modemswitchd",
             "modemswitch-request", "modemswitch-mqtt", "reboottimer", "scripts", "cmake")
SEEN_EXTENSIONS = (".md", ".txt", ".1", ".in", ".svg", ".cpp", ".h", ".sh", ".cmake", ".xml", ".desktop")


def seen_files(root):
    """The files of the source tree that a user sees, as paths within it."""
    found = [name for name in os.listdir(root) if name.endswith(SEEN_EXTENSIONS) and os.path.isfile(
        os.path.join(root, name))]
    for top in SEEN_DIRS:
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs[:] = [d for d in dirs if not d.startswith(".")]
            for name in files:
                if name.endswith(SEEN_EXTENSIONS) or name in ("CMakeLists.txt", "changelog"):
                    found.append(os.path.relpath(os.path.join(folder, name), root))
    return sorted(found)


def placeholder_faults(root, files):
    faults = []
    for name in files:
        with open(os.path.join(root, name), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = PLACEHOLDER.search(line)
                if m:
                    faults.append(f"{name}:{number}: a placeholder address, {m.group(0)}")
    return faults


def home_url_faults(guides, home_url):
    """With a home address, every guide (name: text) names it."""
    if not home_url:
        return []
    return [f"{name}: does not name the home address {home_url}" for name, text in guides.items()
            if home_url.rstrip("/") not in text]


# ---- the commands a reader needs --------------------------------------------

# (what, pattern): a README that lacks one leaves its reader guessing.
COMMANDS_NEEDED = {
    "README.md": [
        ("the Pi's architecture", r"dpkg --print-architecture"),
        ("the copy to a Pi", r"\bscp .*\.deb"),
        ("the Pi's system version", r"/etc/os-release"),
        ("Device Manager", r"devmgmt\.msc"),
        ("a checksum on Windows", r"certutil -hashfile \S+ SHA256"),
        ("the OpenSSH server started", r"Start-Service sshd"),
        ("the rights on administrators_authorized_keys", r"icacls(?:\.exe)? \S*administrators_authorized_keys"),
        ("the download folder", r"cd ~/Downloads"),
        ("root without sudo", r"`su -`"),
    ],
    "README.ru.md": [
        ("архитектура Pi", r"dpkg --print-architecture"),
        ("копирование на Pi", r"\bscp .*\.deb"),
        ("версия системы Pi", r"/etc/os-release"),
        ("Диспетчер устройств", r"devmgmt\.msc"),
        ("контрольная сумма в Windows", r"certutil -hashfile \S+ SHA256"),
        ("запуск сервера OpenSSH", r"Start-Service sshd"),
        ("права на administrators_authorized_keys", r"icacls(?:\.exe)? \S*administrators_authorized_keys"),
        ("папка загрузок", r"cd ~/Загрузки"),
        ("root без sudo", r"`su -`"),
    ],
}


def command_faults(name, text):
    return [f"{name}: no command for {what} ({pattern})" for what, pattern in COMMANDS_NEEDED.get(name, [])
            if not re.search(pattern, text)]


# ---- the device's name -------------------------------------------------------

def bridge_device_names(source):
    """(Russian, English) default device name in the bridge's source: the
    Say({...}) that deviceName takes when mqtt.ini names none."""
    m = re.search(r"deviceName\s*=.*?[Ss]ay\(\{\s*\"([^\"]+)\",\s*\"([^\"]+)\"\s*\}", source, re.S)
    return (m.group(1), m.group(2)) if m else None


def entry_names(desktop, metainfo):
    """(Russian, English) names of the desktop entry and of the metainfo."""
    def key(pattern, text):
        m = re.search(pattern, text, re.M)
        return m.group(1).strip() if m else None
    return ((key(r"^Name\[ru\]=(.*)$", desktop), key(r"^Name=(.*)$", desktop)),
            (key(r"<name xml:lang=\"ru\">([^<]*)</name>", metainfo), key(r"<name>([^<]*)</name>", metainfo)))


def name_faults(bridge_source, desktop, metainfo):
    names = bridge_device_names(bridge_source)
    if not names:
        return ["the bridge's source: no default device name (deviceName = ... Say({...}))"]
    (desk_ru, desk_en), (meta_ru, meta_en) = entry_names(desktop, metainfo)
    faults = []
    for what, bridge, entry, info in (("Russian", names[0], desk_ru, meta_ru), ("English", names[1], desk_en, meta_en)):
        if bridge != entry:
            faults.append(f"the {what} device name: the bridge says {bridge!r}, the desktop entry {entry!r}")
        if bridge != info:
            faults.append(f"the {what} device name: the bridge says {bridge!r}, the metainfo {info!r}")
    return faults


# ---- lamp-state.txt ----------------------------------------------------------

def written_keys(writer_source):
    """The keys of lamp-state.txt in the order the writer (FormatLampState)
    puts them down; the last one is written only while an error shows."""
    m = re.search(r"FormatLampState\(.*?\n\}", writer_source, re.S)
    keys = []
    for key in re.findall(r"\"([a-z]+)=", m.group(0)) if m else []:
        if key not in keys:
            keys.append(key)
    return keys


NUMBER_WORDS = {"en": {2: "two", 3: "three", 4: "four"}, "ru": {2: "две", 3: "три", 4: "четыре"}}
LINES_WORD = {"en": r"{} lines", "ru": r"{} строк[иа]?"}


def lamp_paragraphs(source):
    """The paragraphs of a manual page that describe the lines of
    lamp-state.txt: from the tag .I lamp-state.txt to the next tag or
    section, where they name a line (lamp=)."""
    found = []
    for m in re.finditer(r"^\.I \\%lamp\\-state\.txt\n(.*?)(?=^\.(?:TP|SH)\b)", source, re.S | re.M):
        if "lamp=" in m.group(1):
            found.append(m.group(1))
    return found


def lamp_state_faults(label, text, keys, language):
    """The keys named in a description of the file (first mention of each)
    must be the writer's keys in its order; a number of lines it gives must
    be the writer's number of lines without the error line."""
    named = []
    for m in re.finditer(r"(?:\\%|^|[\s`(])([a-z]+)=", text, re.M):
        if m.group(1) not in named:
            named.append(m.group(1))
    faults = []
    if [k for k in named if k in keys] != keys:
        faults.append(f"{label}: describes the lines {named}, the program writes {keys}")
    for key in named:
        if key not in keys:
            faults.append(f"{label}: names a line {key}= that the program does not write")
    always = len(keys) - 1
    flat = re.sub(r"\s+", " ", text)
    for count, word in NUMBER_WORDS[language].items():
        if count != always and re.search(r"\b" + LINES_WORD[language].format(word) + r"\b", flat, re.I):
            faults.append(f"{label}: says {word} lines, the program writes {always} (and one more for an error)")
    if not re.search(r"\b" + LINES_WORD[language].format(NUMBER_WORDS[language][always]) + r"\b", flat, re.I):
        faults.append(f"{label}: does not say that the file has {always} lines")
    return faults


def readme_lamp_block(text):
    """The indented sample of lamp-state.txt in a README (the block whose
    first line is lamp=...)."""
    m = re.search(r"^    lamp=(?:on|off)\n(?:    \S.*\n)*", text, re.M)
    return m.group(0) if m else None


# ---- main ------------------------------------------------------------------

def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--root", required=True)
    parser.add_argument("--ini-value", required=True)
    parser.add_argument("--home-url", default="")
    parser.add_argument("--man", nargs="*", default=[])
    args = parser.parse_args(argv)

    failed = 0

    def report(what, faults):
        nonlocal failed
        if faults:
            failed += 1
            for fault in faults:
                print(f"FAIL: {fault}")
        else:
            print(f"ok: {what}")

    def source(*path):
        with open(os.path.join(args.root, *path), encoding="utf-8") as f:
            return f.read()

    samples = {}
    guides = {}
    keys = written_keys(source("platform", "lamp_state.cpp"))
    report(f"the program writes lamp-state.txt as {keys}", [] if len(keys) >= 2 else
           ["platform/lamp_state.cpp: no keys found in FormatLampState"])
    for name in READMES:
        text = guides[name] = source(name)
        report(f"{name}: the commands a reader needs are there", command_faults(name, text))
        block = readme_lamp_block(text)
        report(f"{name}: the lamp-state.txt sample has the program's lines",
               [f"{name}: no lamp-state.txt sample"] if block is None else
               [f"{name}: the lamp-state.txt sample has {re.findall(r'(?m)^    ([a-z]+)=', block)}, "
                f"the program writes {keys}"] if re.findall(r"(?m)^    ([a-z]+)=", block) != keys else [])
        report(f"{name}: every picture it names exists", picture_faults(args.root, name, text))
        report(f"{name}: the contents list every section", contents_faults(name, text))
        faults, samples[name] = sample_faults(args.ini_value, name, mqtt_sample(text))
        report(f"{name}: the mqtt.ini sample reads as it says ({', '.join(samples[name])})", faults)
    windows_guide = os.path.join("packaging", "windows", "README-ru.txt")
    if os.path.isfile(os.path.join(args.root, windows_guide)):
        guides[windows_guide] = source(windows_guide)
    report("no placeholder address in what a user sees" + (f"; every guide names {args.home_url}" if args.home_url
                                                           else " (no home address set)"),
           placeholder_faults(args.root, seen_files(args.root)) + home_url_faults(guides, args.home_url) +
           [f"the home address {args.home_url} is a placeholder" for _ in [0] if PLACEHOLDER.search(args.home_url)])
    report("the device's name is the same in the bridge, the desktop entry and the metainfo",
           name_faults(source("modemswitch-mqtt", "announcer.cpp"), source("packaging", "modemswitch.desktop.in"),
                       source("packaging", "modemswitch.metainfo.xml.in")))
    first, second = (samples[n] for n in READMES)
    report("the mqtt.ini samples of both READMEs give the same keys and values",
           [] if first == second else [f"the mqtt.ini samples differ: {first} and {second}"])

    marked, programs = set(), set()
    sources = {page: page_source(page) for page in args.man}
    for source in sources.values():
        marked |= marked_names(source)
        programs |= program_names(source)
    names = {word for word in marked if is_name(word, programs)}
    for page in args.man:
        language = "ru" if f"{os.sep}ru{os.sep}" in page else "en"
        report(f"{os.path.basename(page)} ({language}): no name broken, no line starting with an em dash, at "
               f"{WIDTHS[0]} to {WIDTHS[-1]} columns", page_faults(page, names))
        for paragraph in lamp_paragraphs(sources[page]):
            report(f"{os.path.basename(page)} ({language}): lamp-state.txt as the program writes it",
                   lamp_state_faults(page, paragraph, keys, language))

    print("the guides: all checks passed" if not failed else f"the guides: {failed} checks failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
