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


if __name__ == "__main__":
    if len(sys.argv) > 1:
        INI_VALUE = sys.argv.pop(1)
    unittest.main(verbosity=2)
