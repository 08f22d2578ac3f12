#!/usr/bin/env python3
"""The guide checks (check_guide.py) on small fixtures: each fault they are
there for is found, and what is right passes.

usage: check_guide_test.py [<ini_value>]
  ini_value  tests/release/ini_value, built from the project's INI code; by
             default build/tests/release/ini_value of the source tree. Without
             it the checks of the mqtt.ini sample are skipped.
"""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_guide  # noqa: E402

INI_VALUE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "build", "tests", "release",
                         "ini_value")


def sample(*lines):
    return ["[mqtt]", *lines]


@unittest.skipUnless(os.path.isfile(INI_VALUE) or len(sys.argv) > 1, "no ini_value program (build the tree first)")
class MqttSample(unittest.TestCase):
    # (case, sample lines, a fault is expected, words the fault names)
    CASES = [
        ("notes on lines of their own", sample(
            "; the broker", "host=192.168.1.10", "; TLS (usually port 8883)", ";cafile=/etc/ca.pem",
            "; a second modemswitch:", "; topic_prefix=modemswitch"), False, ()),
        ("a note after a commented-out key", sample(
            "host=192.168.1.10", "; cafile=/etc/ca.pem   (TLS; usually port 8883)"), True, ("cafile",)),
        ("a note after an active key", sample("port=1883 ; the default"), True, ("port",)),
        ("a value with single blanks, as a device name", sample(";device_name=Modem Switch"), False, ()),
        ("a '#' line, which is no INI comment", sample("# the broker", "host=broker"), True, ("neither",)),
        ("quotes that the INI code takes off", sample('password="secret"'), True, ("password",)),
        ("no key at all", sample("; nothing"), True, ("no key",)),
    ]

    def test_cases(self):
        for case, lines, fault, words in self.CASES:
            with self.subTest(case):
                faults, _ = check_guide.sample_faults(INI_VALUE, "README", lines)
                self.assertEqual(bool(faults), fault, f"{case}: {faults}")
                for word in words:
                    self.assertTrue(any(word in f for f in faults), f"{case}: {word} not in {faults}")

    def test_the_sample_is_found_in_its_indented_block(self):
        text = "Text\n\n    [mqtt]\n    host=a\n    ;port=1\n\nMore text\n"
        self.assertEqual(check_guide.mqtt_sample(text), ["[mqtt]", "host=a", ";port=1"])
        self.assertIsNone(check_guide.mqtt_sample("No sample here.\n"))


class PicturesAndContents(unittest.TestCase):
    def test_pictures(self):
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, "docs"))
            with open(os.path.join(root, "docs", "shown.png"), "wb") as f:
                f.write(b"\x89PNG\r\n\x1a\n" + b"\0" * 16)
            with open(os.path.join(root, "docs", "fake.png"), "wb") as f:
                f.write(b"GIF89a")
            for case, text, fault in [
                ("an existing picture", "![a](docs/shown.png)", None),
                ("a missing picture", "![a](docs/gone.png)", "does not exist"),
                ("a link to a missing picture", "[see](docs/gone.svg)", "does not exist"),
                ("a file that is no PNG", "![a](docs/fake.png)", "not a PNG"),
                ("a web address is not checked", "![a](https://example.org/x.png)", None),
            ]:
                with self.subTest(case):
                    faults = check_guide.picture_faults(root, "README", text)
                    if fault:
                        self.assertTrue(faults and fault in faults[0], f"{case}: {faults}")
                    else:
                        self.assertEqual(faults, [], case)

    def test_contents(self):
        body = "\n## Quick start\n\ntext\n\n## Что понадобится\n\n### Детали\n"
        for case, contents, fault in [
            ("every section listed", "- [Quick start](#quick-start)\n- [Что понадобится](#что-понадобится)", None),
            ("a section left out", "- [Quick start](#quick-start)", "Что понадобится"),
            ("a link to no heading", "- [Quick start](#quick-start)\n- [Что понадобится](#что-понадобится)\n"
                                     "- [Old](#installing-and-removing)", "#installing-and-removing"),
        ]:
            with self.subTest(case):
                faults = check_guide.contents_faults("README", "# Title\n\n## Содержание\n\n" + contents + "\n" + body)
                if fault:
                    self.assertTrue(any(fault in f for f in faults), f"{case}: {faults}")
                else:
                    self.assertEqual(faults, [], case)

    def test_slugs_as_github_makes_them(self):
        for title, anchor in [("COM-порт: номер и доступ", "com-порт-номер-и-доступ"),
                              ("Two commands (fresh Debian 12)", "two-commands-fresh-debian-12"),
                              ('The "Сброс" button', "the-сброс-button"),
                              ("Выключатель command_line", "выключатель-command_line")]:
            self.assertEqual(check_guide.slug(title), anchor, title)


class ManualPageBreaks(unittest.TestCase):
    def test_breaks(self):
        names = {"modemswitch-request", "systemctl", "~/.config/modemswitch"}
        for case, text, fault in [
            ("a marked command cut", "       see modem\u2010\n       switch-request(1) for it", "modemswitch-request"),
            ("a path cut, marked or not", "       in ~/.con\u2010\n       fig/modemswitch/x", "command or a path"),
            ("a break after a bracket", "       MQTT (\u2010\n       Home Assistant)", "bracket"),
            ("an ordinary English word", "       MQTT discov\u2010\n       ery of it", None),
            ("no break at all", "       systemctl --user status\n       lamp@on.service", None),
        ]:
            with self.subTest(case):
                faults = check_guide.break_faults("page", text, names)
                if fault:
                    self.assertTrue(faults and fault in faults[0], f"{case}: {faults}")
                else:
                    self.assertEqual(faults, [], case)

    def test_marked_names_as_printed(self):
        source = ('.BR \\%modemswitch\\-request (1),\n'
                  'the folder \\%~/.config/modemswitch.\n'
                  '.RB \\%( "\\%systemctl \\%\\-\\-user" ),\n')
        self.assertEqual(check_guide.marked_names(source),
                         {"modemswitch-request", "~/.config/modemswitch", "systemctl", "--user"})

    def test_names_and_ordinary_words(self):
        source = (".TH MODEMSWITCHD 1\n"
                  ".BR \\%systemctl (1),\n"
                  ".BR \\%modemswitch\\-request (1)\n")
        programs = check_guide.program_names(source)
        self.assertEqual(programs, {"modemswitchd", "systemctl", "modemswitch-request"})
        for word, name in [("modemswitchd", True), ("modemswitchd's", True), ("systemctl", True),
                           ("systemd", True), ("SIGINT", True), ("device_name", True), ("~/.config", True),
                           ("running", False), ("status", False), ("Assistant", False)]:
            with self.subTest(word):
                self.assertEqual(check_guide.is_name(word, programs), name, word)

    def test_pages_at_every_width(self):
        # A paragraph that puts the name at many places of a line, so that
        # some width between 50 and 80 hyphenates it when it is not marked.
        words = "the service reads its files and writes the state".split()

        def page(marked):
            lines = [".TH T 1", ".SH DESCRIPTION"]
            for i in range(40):
                lines.append(" ".join(words[:i % 7 + 1]) + (" \\%modemswitchd" if marked else " modemswitchd"))
                lines.append(".RB \\%( fcntl (2)" if marked else ".RB ( \\%fcntl (2)")
                lines.append("and " + "x" * (i % 5))
            return "\n".join(lines) + "\n"

        with tempfile.TemporaryDirectory() as root:
            for marked, faults in [(False, ("inside modemswitchd", "after a bracket")), (True, ())]:
                with self.subTest(marked=marked):
                    path = os.path.join(root, f"t{int(marked)}.1")
                    with open(path, "w", encoding="utf-8") as f:
                        f.write(page(marked))
                    found = check_guide.page_faults(path, {"modemswitchd", "fcntl"})
                    self.assertEqual(len(found), len(faults), found)
                    for fault in faults:
                        self.assertTrue(any(fault in f and "widths" in f for f in found), f"{fault}: {found}")


class EmDashes(unittest.TestCase):
    def test_lines(self):
        for case, text, fault in [
            ("a line that starts with the dash", "       the port is\n       \u2014 the number", True),
            ("a dash inside a line", "       the port \u2014 the number\n       more", False),
            ("a dash ending a line", "       the port \u2014\n       the number", False),
        ]:
            with self.subTest(case):
                self.assertEqual(bool(check_guide.dash_faults("page", text)), fault, case)

    def test_pages_at_every_width(self):
        # A dash after words of every length, so that some width between 50
        # and 80 breaks right before it unless the space is unbreakable.
        def page(space):
            lines = [".TH T 1", ".SH DESCRIPTION"]
            for i in range(40):
                lines.append("word " * (i % 9) + "x" * (i % 4 + 1) + space + "\\(em and the rest")
            return "\n".join(lines) + "\n"

        with tempfile.TemporaryDirectory() as root:
            for space, fault in [(" ", True), ("\\~", False)]:
                with self.subTest(space=space):
                    path = os.path.join(root, "dash.1")
                    with open(path, "w", encoding="utf-8") as f:
                        f.write(page(space))
                    found = check_guide.page_faults(path, set())
                    self.assertEqual(any("em dash" in f for f in found), fault, found)


class HomeAddress(unittest.TestCase):
    def test_placeholders(self):
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, "packaging"))
            os.makedirs(os.path.join(root, "tests"))
            files = {
                "CMakeLists.txt": 'set(MODEMSWITCH_HOME_URL "" CACHE STRING "home")\n',
                "packaging/app.metainfo.xml.in": "<id>org.example.modemswitch</id>\n",
                "packaging/changelog": " -- The authors <maintainers@modemswitch.example.org>  Sun, 03 Jan 2027\n",
                "tests/fixture.cpp": 'a.supportUrl = "https://modemswitch.example.org";\n',
            }
            for name, text in files.items():
                with open(os.path.join(root, name), "w", encoding="utf-8") as f:
                    f.write(text)
            seen = check_guide.seen_files(root)
            self.assertEqual(seen, ["CMakeLists.txt", os.path.join("packaging", "app.metainfo.xml.in"),
                                    os.path.join("packaging", "changelog")])
            self.assertEqual(check_guide.placeholder_faults(root, seen), [],
                             "an id and a mail address are no web address; tests not seen")
            for case, text, fault in [
                ("the old homepage", 'HOMEPAGE_URL "https://modemswitch.example.org"', "modemswitch.example.org"),
                ("a bare domain", "see example.com for the files", "example.com"),
                ("a reserved top-level domain", "https://modemswitch.test/docs", "modemswitch.test/"),
            ]:
                with self.subTest(case):
                    with open(os.path.join(root, "README.md"), "w", encoding="utf-8") as f:
                        f.write(text + "\n")
                    faults = check_guide.placeholder_faults(root, check_guide.seen_files(root))
                    self.assertTrue(faults and fault in faults[0] and faults[0].startswith("README.md:1"), faults)

    def test_every_guide_names_a_set_address(self):
        guides = {"README.md": "Files: https://modemswitch.org/releases", "README.ru.md": "Файлы: нет адреса"}
        self.assertEqual(check_guide.home_url_faults(guides, ""), [])
        faults = check_guide.home_url_faults(guides, "https://modemswitch.org/")
        self.assertEqual(len(faults), 1)
        self.assertIn("README.ru.md", faults[0])


class CommandsNeeded(unittest.TestCase):
    FULL = ("dpkg --print-architecture\nscp modemswitchd_1_arm64.deb SHA256SUMS ivan@pi:\ncat /etc/os-release\n"
            "Win+R, `devmgmt.msc`\ncertutil -hashfile modemswitch-1.1.0-windows.zip SHA256\nStart-Service sshd\n"
            'icacls.exe "C:\\ProgramData\\ssh\\administrators_authorized_keys" /inheritance:r\n'
            "cd ~/Downloads\nrun `su -` first\n")

    def test_each_command_is_looked_for(self):
        self.assertEqual(check_guide.command_faults("README.md", self.FULL), [])
        for line in self.FULL.splitlines():
            with self.subTest(line):
                faults = check_guide.command_faults("README.md", self.FULL.replace(line, "(left out)"))
                self.assertEqual(len(faults), 1, faults)

    def test_get_filehash_is_no_certutil(self):
        text = self.FULL.replace("certutil -hashfile modemswitch-1.1.0-windows.zip SHA256", "Get-FileHash x.zip")
        self.assertTrue(any("checksum" in f for f in check_guide.command_faults("README.md", text)))


class DeviceName(unittest.TestCase):
    DESKTOP = "[Desktop Entry]\nName=Modem Switch\nName[ru]=Модем-выключатель\n"
    METAINFO = '<name>Modem Switch</name>\n<name xml:lang="ru">Модем-выключатель</name>\n'

    def bridge(self, ru, en="Modem Switch"):
        return ("  announcement_.deviceName =\n"
                f'      !s.deviceName.empty() ? s.deviceName : Say({{"{ru}", "{en}"}});\n')

    def test_cases(self):
        for case, bridge, desktop, fault in [
            ("the same names", self.bridge("Модем-выключатель"), self.DESKTOP, None),
            ("the old Russian name in the bridge", self.bridge("Модемный выключатель"), self.DESKTOP,
             "Модемный выключатель"),
            ("another English name", self.bridge("Модем-выключатель", "Modem switch"), self.DESKTOP, "English"),
            ("the entry renamed", self.bridge("Модем-выключатель"), self.DESKTOP.replace("Модем-", "Модемный "),
             "desktop entry"),
            ("no default name in the bridge", "deviceName = s.deviceName;", self.DESKTOP, "no default"),
        ]:
            with self.subTest(case):
                faults = check_guide.name_faults(bridge, desktop, self.METAINFO)
                if fault:
                    self.assertTrue(any(fault in f for f in faults), f"{case}: {faults}")
                else:
                    self.assertEqual(faults, [], case)


class LampState(unittest.TestCase):
    WRITER = ('std::string FormatLampState(bool on) {\n  std::string text = on ? "lamp=on" : "lamp=off";\n'
              '  text += "since=";\n  if (p) text += "program=";\n  if (e) text += "error=";\n  return text;\n}\n')
    KEYS = ["lamp", "since", "program", "error"]

    def test_the_writer_s_keys(self):
        self.assertEqual(check_guide.written_keys(self.WRITER), self.KEYS)

    def test_descriptions(self):
        right_en = ("three lines, \\%lamp=on or\n.BR \\%lamp=off ,\nthen \\%since= and\n.B \\%program=modemswitch\n"
                    "and a fourth line\n.B \\%error=\n")
        right_ru = right_en.replace("three lines", "три строки")
        for case, text, language, fault in [
            ("as written", right_en, "en", None),
            ("as written, in Russian", right_ru, "ru", None),
            ("two lines, as a page said", right_en.replace("three lines", "two lines"), "en", "says two lines"),
            ("две строки", right_ru.replace("три строки", "две строки"), "ru", "says две lines"),
            ("a line left out", right_en.replace(".B \\%program=modemswitch\n", ""), "en", "describes the lines"),
            ("the order changed", right_en.replace("then \\%since= and\n", "") + "\\%since=\n", "en",
             "describes the lines"),
            ("a key the program never writes", right_en + "\\%state=on\n", "en", "does not write"),
        ]:
            with self.subTest(case):
                faults = check_guide.lamp_state_faults("page", text, self.KEYS, language)
                if fault:
                    self.assertTrue(any(fault in f for f in faults), f"{case}: {faults}")
                else:
                    self.assertEqual(faults, [], case)

    def test_the_page_paragraph_and_the_readme_sample(self):
        page = (".TP\n.I \\%vr.ini\nThe request file.\n.TP\n.I \\%lamp\\-state.txt\nthree lines, lamp=on\n"
                ".TP\n.I \\%lamp\\-state.txt\nsee above\n.SH SEE ALSO\n")
        self.assertEqual(check_guide.lamp_paragraphs(page), ["three lines, lamp=on\n"])
        readme = "Text:\n\n    lamp=on\n    since=2026-12-16T18:30:05+03:00\n    program=modemswitch\n\n`lamp=` is\n"
        self.assertEqual(check_guide.readme_lamp_block(readme),
                         "    lamp=on\n    since=2026-12-16T18:30:05+03:00\n    program=modemswitch\n")


if __name__ == "__main__":
    if len(sys.argv) > 1:
        INI_VALUE = sys.argv.pop(1)
    unittest.main(verbosity=2)
