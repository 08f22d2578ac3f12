#!/usr/bin/env python3
"""Checks that the sections of manual pages come in the usual order.

Usage: check_man_sections.py PAGE...   (PAGE: a manual page, plain or .gz)

The order is the one of man-pages(7), with the Russian names the Russian
pages use. Sections of other names are allowed anywhere; only the known ones
are compared with each other. Prints one line per page; exit code 0 when every
page is in order, 1 otherwise.
"""
import gzip
import re
import sys

# (English, Russian) in man-pages(7) order.
ORDER = [
    ("NAME", "ИМЯ"),
    ("LIBRARY", "БИБЛИОТЕКА"),
    ("SYNOPSIS", "СИНТАКСИС"),
    ("CONFIGURATION", "НАСТРОЙКА"),
    ("DESCRIPTION", "ОПИСАНИЕ"),
    ("OPTIONS", "ПАРАМЕТРЫ"),
    ("EXIT STATUS", "КОД ЗАВЕРШЕНИЯ"),
    ("RETURN VALUE", "ВОЗВРАЩАЕМОЕ ЗНАЧЕНИЕ"),
    ("ERRORS", "ОШИБКИ"),
    ("ENVIRONMENT", "ОКРУЖЕНИЕ"),
    ("FILES", "ФАЙЛЫ"),
    ("ATTRIBUTES", "АТРИБУТЫ"),
    ("VERSIONS", "ВЕРСИИ"),
    ("STANDARDS", "СТАНДАРТЫ"),
    ("HISTORY", "ИСТОРИЯ"),
    ("NOTES", "ЗАМЕЧАНИЯ"),
    ("CAVEATS", "ПРЕДОСТЕРЕЖЕНИЯ"),
    ("BUGS", "ДЕФЕКТЫ"),
    ("EXAMPLES", "ПРИМЕРЫ"),
    ("AUTHORS", "АВТОРЫ"),
    ("REPORTING BUGS", "СООБЩЕНИЯ ОБ ОШИБКАХ"),
    ("COPYRIGHT", "АВТОРСКИЕ ПРАВА"),
    ("SEE ALSO", "СМОТРИТЕ ТАКЖЕ"),
]
RANK = {name: i for i, names in enumerate(ORDER) for name in names}


def section_names(text):
    names = []
    for line in text.splitlines():
        m = re.match(r'\.SH\s+(.*)$', line)
        if m:
            names.append(m.group(1).strip().strip('"'))
    return names


def misplaced(names):
    """The first known section that comes after one it should precede, as
    (earlier, later) names, or None."""
    seen = None
    for name in names:
        if name not in RANK:
            continue
        if seen is not None and RANK[name] < RANK[seen]:
            return seen, name
        seen = name
    return None


def main(pages):
    failed = 0
    for page in pages:
        opener = gzip.open if page.endswith(".gz") else open
        with opener(page, "rt", encoding="utf-8") as f:
            names = section_names(f.read())
        wrong = misplaced(names)
        if wrong:
            failed += 1
            print(f"FAIL: {page}: {wrong[1]} comes after {wrong[0]} ({', '.join(names)})")
        elif not names or names[0] not in ("NAME", "ИМЯ"):
            failed += 1
            print(f"FAIL: {page}: the first section is not NAME ({', '.join(names)})")
        else:
            print(f"ok: {page}: {', '.join(names)}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
