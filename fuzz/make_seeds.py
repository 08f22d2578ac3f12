#!/usr/bin/env python3
"""Writes the hand-made seed inputs of the fuzz targets into corpus/<target>/
as seed-*.bin files. The inputs the fuzzer found are kept beside them under
their hash names. Run from anywhere; existing seed files are rewritten."""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def cp(text):
    return text.encode("cp1251")


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "seed-" + name + ".bin"), "wb") as f:
        f.write(data)


# ---- fuzz_ini: flags, section/key/value lengths, section, key, value, content

def ini(flags, section, key, value, content):
    section, key, value = (x if isinstance(x, bytes) else cp(x) for x in (section, key, value))
    content = content if isinstance(content, bytes) else cp(content)
    return bytes([flags, len(section), len(key)]) + struct.pack("<H", len(value)) + section + key + value + content


SET, DELETE, MISSING, U16 = 0, 1, 16, 32


def u16(text):
    return text.encode("utf-16-le")
BUF_SMALL, BUF_BIG = 2 << 1, 6 << 1

settings = "[params]\r\np1=3\r\np2=5\r\n"
request = "[znah]\r\np1=1\r\n"
long_value = "x" * 3000
ini_seeds = {
    "settings-set-port": ini(SET | BUF_BIG, "params", "p1", "7", settings),
    "settings-set-duration-empty": ini(SET | BUF_BIG, "params", "p2", "", settings),
    "settings-first-start": ini(SET | MISSING | BUF_BIG, "params", "p1", "3", ""),
    "settings-letters": ini(SET | BUF_SMALL, "params", "p2", "абв", settings),
    "request-delete": ini(DELETE | BUF_BIG, "znah", "p1", "", request),
    "request-delete-missing-file": ini(DELETE | MISSING, "znah", "p1", "", ""),
    "request-text": ini(SET | BUF_BIG, "znah", "p1", "abc", "[znah]\r\np1=2\r\n"),
    "request-big-number": ini(SET, "znah", "p1", "99999999999", request),
    "lf": ini(SET | BUF_BIG, "params", "p2", "9", settings.replace("\r\n", "\n")),
    "cr": ini(SET | BUF_BIG, "params", "p3", "new", settings.replace("\r\n", "\r")),
    "mixed-line-ends": ini(DELETE, "params", "p2", "", "[params]\rp1=1\np2=2\r\n[other]\n\rp2=3"),
    "no-last-line-end": ini(SET | BUF_BIG, "params", "p9", "v", "[params]\r\np1=3"),
    "no-last-line-end-new-section": ini(SET, "new", "k", "v", "[params]\r\np1=3"),
    "header-only-no-line-end": ini(SET, "params", "p1", "v", "[params]"),
    "quotes": ini(SET | BUF_BIG, "params", "p1", '" quoted "',
                  "[params]\r\np1=\"a b\"\r\np2='c'\r\np3=\"unbalanced\r\np4=\"\r\np5=''\r\n"),
    "quotes-read": ini(SET, "params", "p6", "'x'", "[params]\r\np1=\"a b\"\r\np2='c'\r\n"),
    "comments": ini(SET | BUF_BIG, "params", "p1", "1",
                    "; settings\r\n[params]\r\n;p1=9\r\n  ; p1=8\r\np1=2\r\n"),
    "duplicates": ini(SET | BUF_BIG, "PARAMS", "P1", "5",
                      "[params]\r\np1=1\r\nP1=2\r\n[Params]\r\np1=3\r\n[params]\r\np2=4\r\n"),
    "duplicates-delete": ini(DELETE, "params", "p1", "",
                             "[params]\r\np1=1\r\nx=0\r\nP1=2\r\n[params]\r\np1=3\r\n"),
    "long-value-in-file": ini(SET | BUF_BIG, "params", "p2", "1", "[params]\r\np1=" + long_value + "\r\np2=0\r\n"),
    "long-value-written": ini(SET | BUF_BIG, "params", "p1", long_value, settings),
    "long-value-small-buffer": ini(SET | BUF_SMALL, "params", "p1", "2", "[params]\r\np1=" + long_value + "\r\n"),
    "blanks": ini(SET | BUF_BIG, "  params ", "\tp1 ", "  v  ", "  [ params ]  \r\n \t p1  =  old value \t\r\n"),
    "keys-before-sections": ini(SET, "params", "p1", "1", "p1=0\r\nstray line\r\n[params]\r\nno key here\r\n"),
    "empty-names": ini(SET | BUF_BIG, "", "", "x", "[]\r\n=y\r\n[params]\r\n=z\r\n"),
    "bracket-names": ini(SET, "a]b[c", "k]", "v", "[a]b[c] trailing\r\nk]=1\r\n"),
    "unstorable-key-eq": ini(SET, "params", "a=b", "v", settings),
    "unstorable-key-comment": ini(SET, "params", ";p1", "v", settings),
    "unstorable-key-bracket": ini(DELETE, "params", "[p1", "", settings),
    "unstorable-section-line-end": ini(SET, "par\r\nams", "p1", "v", settings),
    "value-with-line-end": ini(SET | BUF_BIG, "params", "p1", "first\r\nsecond", settings),
    "value-with-nul": ini(SET | BUF_BIG, "params", "p1", b"a\x00b", settings),
    "cp1251": ini(SET | BUF_BIG, "параметры", "ключ", "значение", "[ПАРАМЕТРЫ]\r\nключ=старое\r\n"),
    "junk": ini(SET | BUF_BIG, "params", "p1", "1",
                b"\x00\xff[\r\n]\r=\n[params\r\n]p1=\x00\r\n[[params]]\r\n==\r\n\xef\xbb\xbf[params]\r\n"),
    "only-line-ends": ini(SET, "s", "k", "v", "\r\r\n\n\r\n\n\r"),
    "key-no-value": ini(SET | BUF_BIG, "params", "p1", "1", "[params]\r\np1\r\np1 =\r\n"),
    "int-read": ini(SET | BUF_BIG, "znah", "p1", " -12abc", "[znah]\r\np1=  +4294967297\r\n"),
    "header-text-after-bracket": ini(SET | BUF_BIG, "params", "p1", "4", "[params] ; port [COM3]\r\np1=3\r\n"),
    "header-without-bracket": ini(SET | BUF_BIG, "params", "p2", "5", "[params \t\r\np1=3\r\n[other\r\np2=1"),
    "vertical-tab": ini(SET | BUF_BIG, "\vparams", "p1\v", "6",
                        "\v[\vparams\v]\v\r\n\v;p1=9\r\n\vp1\v=\v5\v\r\n"),
    "unstorable-section-bracket": ini(SET, "a]b", "k", "v", "[a]\r\nk=1\r\n"),
    "utf8-mark": ini(SET | BUF_BIG, "znah", "p1", "2", b"\xef\xbb\xbf[znah]\r\np1=1\r\n"),
    "utf16be-mark": ini(DELETE, "znah", "p1", "", b"\xfe\xff" + "[znah]\r\np1=1\r\n".encode("utf-16-be")),
    # UTF-16LE content: the flag puts the mark in front, the rest is units.
    "utf16-request-read": ini(U16 | SET | BUF_BIG, "znah", "p1", "1", u16("[znah]\r\np1=1\r\n")),
    "utf16-request-delete": ini(U16 | DELETE | BUF_BIG, "znah", "p1", "", u16("[znah]\r\np1=1\r\n")),
    "utf16-no-last-line-end": ini(U16 | SET, "znah", "p2", "2", u16("[znah]\r\np1=1")),
    "utf16-lf-new-section": ini(U16 | SET | BUF_BIG, "params", "p1", "3", u16("[znah]\np1=1\n")),
    "utf16-cyrillic": ini(U16 | SET | BUF_BIG, "параметры", "порт", "Ком4",
                          u16("; заметка\r\n[параметры]\r\nпорт=Ком3\r\n")),
    "utf16-foreign": ini(U16 | SET | BUF_BIG, "s", "j", "2",
                         u16("; \u4e2d\u6587\r\n[s]\r\nk=\u4e2dx\U0001F600\r\nj=1\r\n[\u4e2d]\r\nk=2\r\n")),
    "utf16-question-mark": ini(U16 | DELETE | BUF_BIG, "?", "k", "", u16("[\u4e2d]\r\nk=2\r\n[?]\r\nk=3\r\n")),
    "utf16-odd-byte": ini(U16 | SET, "s", "k", "v", u16("[s]\r\nk=1") + b"A"),
    "utf16-mark-only": ini(U16 | SET | MISSING, "znah", "p1", "1", b""),
}
for name, data in ini_seeds.items():
    write("fuzz_ini", name, data)

# ---- fuzz_conversions: the bytes as a text and as numbers

conversion_texts = [
    "", "0", "-0", "+5", "-5", "--5", "-+5", "+-5", "2147483647", "2147483648", "-2147483648",
    "-2147483649", "4294967296", "4294967297", "99999999999999999999999", "12abc", "abc", " 12",
    "1,5", "1.5", ".5", "5.", ".", "-.", "1.2.3", "1e3", "1E-3", "2.5e+2", "1e", "1e+", "1e-", "e5",
    "1e308", "1e309", "-1e309", "1e-400", "0e999999", "4.94065645841247e-324", "2.2250738585072e-308",
    "1.79769313486232e+308", "1e2147483647", "1e-2147483648", "1e4294967297", "0." + "0" * 300 + "1",
    "1" * 400, "nan", "inf", "-inf", "0x1A", "1 000", "\x001", "١٢",
]
for i, text in enumerate(conversion_texts):
    write("fuzz_conversions", "text-%02d" % i, text.encode("utf-8"))
# A run of digits beyond the range of a double once read as 0, not infinity.
write("fuzz_conversions", "regression-digit-run-overflow", b"1" * 400)
write("fuzz_conversions", "regression-digit-run-negative-exponent", b"-" + b"9" * 500 + b"e-100")
reals = [0.0, -0.0, 0.5, 1.5, 2.5, -2.5, 2147483647.5, 2147483648.0, -2147483648.5, 4294967296.5,
         1e19, -1e19, 9.3e18, 2.0 ** 52 + 1, 2.0 ** 63, 1.7976931348623157e308, 5e-324, 2.2250738585072014e-308,
         float("inf"), float("-inf"), float("nan"), 0.1, 1.0 / 3]
for i, r in enumerate(reals):
    write("fuzz_conversions", "real-%02d" % i, struct.pack("<d", r) + bytes([i % 24]) + b"-1.5e3")
for i, n in enumerate([0, 1, -1, 2**31 - 1, -2**31, 2**32, 2**63 - 1, -2**63]):
    write("fuzz_conversions", "int-%02d" % i, struct.pack("<q", n) + bytes([2]) + str(n).encode())

# ---- fuzz_expression: flags, then formula NUL args NUL ...

def expr(formula, args=(), arg_count=None, degrees=False, integer=False, box=False, arrived=None):
    if arg_count is None:
        arg_count = len(args)
    flags = arg_count | (16 if degrees else 0) | (32 if integer else 0) | (64 if box else 0)
    parts = [cp(formula)] + [cp(a) for a in args]
    if arrived is not None:
        flags |= 128
        parts.append(cp(arrived))
    return bytes([flags]) + b"\x00".join(parts)


functions = ["cos", "sin", "tg", "ctg", "arccos", "arcsin", "arctg", "arcctg", "atan", "ch", "sh", "th",
             "cth", "arcch", "arcsh", "arcth", "arccth", "log", "lg", "ln", "exp", "sqr", "sqrt", "abs",
             "sign", "round", "frac", "trunc", "min", "max"]
expr_seeds = {
    "every-function": expr("+".join(f + "(0.5)" for f in functions if f not in ("min", "max", "arcch", "arccth"))
                           + "+arcch(2)+arccth(2)+min(1,2;3)+max(1;2,3)+atan(1,2)+log(2,8)"),
    "every-function-degrees": expr("cos(%1)+sin(%1)+tg(45)+ctg(45)+arccos(0.5)+arcsin(1)+arctg(1)+arcctg(1)+atan(1;-1)",
                                   ["60"], degrees=True),
    "every-operator": expr("(1+2-3*4/5 div 2 mod 3)^2^-1 = 1 <> 0 < 1 > 0 <= 1 >= 0 and 7 or 8 xor 3"),
    "precedence": expr("-2^2 + 2^3^2 - -7 div 2 + -7 mod 2 + 7 mod -2"),
    "comparisons": expr("(1<2)+(2>1)+(1<=1)+(1>=1)+(1=1)+(1<>1)"),
    "arguments": expr("%1*%2+%3-%0", ["2", "3.5", "abc"]),
    "arguments-unlinked": expr("%1+%2+%1", arg_count=2, arrived="40"),
    "argument-out-of-range": expr("%3", ["1", "2"]),
    "previous": expr("%0+1"),
    "percent-alone": expr("5%"),
    "huge-reference": expr("%99999999999999999999", ["1"]),
    "integer-result": expr("2.5+0.5*%1", ["1"], integer=True),
    "integer-wrap": expr("2^40+0.5", integer=True),
    "divide-by-zero": expr("1/0"),
    "div-by-zero": expr("7 div 0.5"),
    "calculation-errors": expr("sqrt(-1)+ln(0)+log(1,5)+arcsin(2)+exp(1000)"),
    "degree-tg-90": expr("tg(90)", degrees=True),
    "degree-sin-180": expr("sin(180)+cos(-270)+ctg(-90)", degrees=True),
    "overflow": expr("1e300*1e300"),
    "literal-overflow": expr("1e999"),
    "literal-underflow": expr("1e-999+.5+5.+2.5E-2"),
    "exponent-no-digits": expr("2e"),
    "e-constant": expr("2*e+E+pi+PI"),
    "bitwise-too-big": expr("1e19 and 1"),
    "pi-call": expr("pi()"),
    "too-few-args": expr("min(1)"),
    "too-many-args": expr("atan(1,2,3)"),
    "no-paren": expr("sin 1"),
    "unknown-name": expr("foo(1)"),
    "unbalanced-open": expr("((1)"),
    "unbalanced-close": expr("1)"),
    "empty": expr(""),
    "blanks": expr(" \t\r\n1\t+\r\n2 "),
    "bad-byte": expr("1+ж"),
    "message-box-syntax": expr("1+", box=True),
    "message-box-calculation": expr("1/0", box=True),
    "deep-parens-255": expr("(" * 255 + "1" + ")" * 255),
    "deep-parens-256": expr("(" * 256 + "1" + ")" * 256),
    "deep-parens-257": expr("(" * 257 + "1" + ")" * 257),
    "deep-parens-3000": expr("(" * 3000 + "1" + ")" * 3000),
    "deep-calls": expr("sin(" * 300 + "1" + ")" * 300),
    "deep-power": expr("2^" * 300 + "1"),
    "deep-power-signs": expr("2^-" * 255 + "1"),
    "many-signs": expr("-+" * 1500 + "1"),
    "long-sum": expr("+".join(["1"] * 1000)),
    "mixed-nesting": expr("max(" * 100 + "(" * 100 + "2^(" * 50 + "1" + ")" * 50 + ")" * 100 + ",1)" * 100),
}
for name, data in expr_seeds.items():
    write("fuzz_expression", name, data)

# ---- fuzz_wildcard: flags, pattern length, pattern, text

def wild(pattern, text, ignore_case=False):
    pattern = cp(pattern) if isinstance(pattern, str) else pattern
    text = cp(text) if isinstance(text, str) else text
    return bytes([1 if ignore_case else 0, len(pattern)]) + pattern + text


wild_seeds = [
    ("*", ""), ("", ""), ("", "a"), ("0", "0"), ("0", "00"), ("0", " 0"), ("0", "0.0"), ("#", "5"), ("#", "a"),
    ("##", "12"), ("?", "x"), ("?", ""), ("a?c", "abc"), ("*a*b*c", "xaybzc"), ("*a*b*c", "xaybzcd"),
    ("a*", "A", True), ("A*B", "ab", True), ("ПРИВЕТ*", "привет мир", True), ("ё#", "Ё1", True),
    ("*?*#*", "ab1"), ("***", ""), ("*" * 40 + "b", "a" * 200), ("a*" * 20, "a" * 100),
    ("*ab*ab*ab*", "abababab"), ("#*#", "1x"), ("?*?", "x"), (b"*\x00*", b"a\x00b"), (b"\xff*", b"\xffz"),
    ("[a-z]", "b"), ("\\*", "\\x"),
]
for i, seed in enumerate(wild_seeds):
    write("fuzz_wildcard", "%02d" % i, wild(*seed))
