#pragma once
// The profile-file cases the Windows build checks under Wine, in one table
// shared with the portable INI code's comparison test: each starts from given
// file bytes (or no file), runs writes, deletes and reads, and gives what
// Wine 8 returns and leaves behind.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "tests/utf16_text.h"

namespace profile_cases {

struct Step {
  enum Kind { Write, Delete, ReadString, ReadInt } kind;
  std::string section;
  std::string key;
  std::string value;  // Write: the value; ReadString: the default
  std::size_t buffer = 2048;
  int def = 0;
};

inline Step W(std::string s, std::string k, std::string v) { return {Step::Write, std::move(s), std::move(k), std::move(v)}; }
inline Step D(std::string s, std::string k) { return {Step::Delete, std::move(s), std::move(k), ""}; }
inline Step R(std::string s, std::string k, std::string def = "", std::size_t buffer = 2048) {
  return {Step::ReadString, std::move(s), std::move(k), std::move(def), buffer};
}
inline Step I(std::string s, std::string k, int def = 0) { return {Step::ReadInt, std::move(s), std::move(k), "", 2048, def}; }

struct Case {
  const char* name;
  const char* file;
  std::optional<std::string> initial;  // nothing: no file
  std::vector<Step> steps;
  std::vector<std::string> reads;     // what the reads give, in order
  std::optional<std::string> after;   // the file bytes after the steps; nothing: no file
};

inline std::string Digits(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('0' + i % 10);
  return s;
}

// A file the profile functions read as UTF-16LE: the mark FF FE, then the
// text in UTF-16LE.
using utf16_text::U16;

// 中 (U+4E2D), a character outside code page 1251 (and every other code page
// a Wine prefix may run in), in UTF-16LE.
inline const std::string kCjk = "\x2D\x4E";

inline std::vector<Case> Cases() {
  const std::string longValue = Digits(3000);
  const std::string foreign = U16("; ") + kCjk + U16("\r\n[s]\r\nk=").substr(2) + kCjk + U16("x\r\nj=1\r\n").substr(2);
  return {
      {"new file: the first write makes the file, the section and the key", "com i dlit.ini", std::nullopt,
       {W("params", "p1", "3"), R("params", "p1")}, {"3"}, "[params]\r\np1=3\r\n"},
      {"keys stay in the order of their first write; an update rewrites in place", "com i dlit.ini", std::nullopt,
       {W("params", "p1", "3"), W("params", "p2", "5"), W("params", "p1", "12")}, {},
       "[params]\r\np1=12\r\np2=5\r\n"},
      {"an empty value keeps the key", "com i dlit.ini", "[params]\r\np1=3\r\np2=5\r\n",
       {W("params", "p1", ""), R("params", "p1", "dflt")}, {""}, "[params]\r\np1=\r\np2=5\r\n"},
      {"deleting the only key leaves the section header", "vr.ini", "[znah]\r\np1=1\r\n",
       {D("znah", "p1"), I("znah", "p1")}, {"0"}, "[znah]\r\n"},
      {"deleting a key between others", "vr.ini", "[znah]\r\np0=a\r\np1=2\r\np2=b\r\n", {D("znah", "p1")}, {},
       "[znah]\r\np0=a\r\np2=b\r\n"},
      {"deleting a key of a missing file", "vr.ini", std::nullopt, {D("znah", "p1"), I("znah", "p1")}, {"0"},
       std::nullopt},
      {"deleting a missing key leaves the bytes alone", "vr.ini", "[znah]\r\nq=1\r\n", {D("znah", "p1")}, {},
       "[znah]\r\nq=1\r\n"},
      // Wine reads the number with RtlUnicodeStringToInteger in base 0, so a
      // "+" sign and a "0x" prefix count; an empty value gives the default.
      {"integers: leading digits after an optional sign", "vr.ini",
       "[znah]\r\na=abc\r\nb=2\r\nc= 12 \r\nd=-5\r\ne=12x\r\nf=+3\r\ng=0x10\r\nh=\r\n",
       {I("znah", "a"), I("znah", "b"), I("znah", "c"), I("znah", "d"), I("znah", "e"), I("znah", "f"),
        I("znah", "g"), I("znah", "h", 7), I("znah", "missing", 7), I("other", "b", 9)},
       {"0", "2", "12", "-5", "12", "3", "16", "7", "7", "9"}, "[znah]\r\na=abc\r\nb=2\r\nc= 12 \r\nd=-5\r\ne=12x\r\nf=+3\r\ng=0x10\r\nh=\r\n"},
      {"a missing file, section or key reads as the default", "com i dlit.ini", "[other]\r\np1=x\r\n[params]\r\nq=1\r\n",
       {R("params", "p1", "dflt"), R("nosuch", "p1", "dflt"), R("params", "p1", "")}, {"dflt", "dflt", ""},
       "[other]\r\np1=x\r\n[params]\r\nq=1\r\n"},
      // Wine rewrites the whole file from what it parsed: the blank after the
      // closing quote of p3 is gone after the write.
      {"quotes around a whole value are taken off when read, kept when written", "com i dlit.ini",
       "[params]\r\np1=\"abc\"\r\np2='q'\r\np3=\"a b\" \r\np4=\"open\r\n",
       {R("params", "p1"), R("params", "p2"), R("params", "p3"), R("params", "p4"), W("params", "p5", "\"x y\""),
        R("params", "p5")},
       {"abc", "q", "a b", "\"open", "x y"},
       "[params]\r\np1=\"abc\"\r\np2='q'\r\np3=\"a b\"\r\np4=\"open\r\np5=\"x y\"\r\n"},
      {"3000 characters read with a buffer of 2048 bytes give the first 2047", "com i dlit.ini",
       "[params]\r\np2=" + longValue + "\r\n", {R("params", "p2"), R("params", "p2", "", 1), R("params", "p2", "", 2)},
       {longValue.substr(0, 2047), "", "0"}, "[params]\r\np2=" + longValue + "\r\n"},
      {"comment lines are kept and never match", "com i dlit.ini", "; first\r\n[params]\r\n;p1=9\r\np1=4\r\n# hash\r\n",
       {R("params", "p1"), R("params", ";p1"), W("params", "p2", "5")}, {"4", "9"},
       "; first\r\n[params]\r\n;p1=9\r\np1=4\r\n# hash\r\np2=5\r\n"},
      {"CR-only line ends", "com i dlit.ini", "[params]\rp1=7\rp2=8\r",
       {R("params", "p1", "dflt"), R("params", "p2", "dflt"), W("params", "p1", "9")}, {"7", "8"},
       "[params]\r\np1=9\r\np2=8\r\n"},
      {"LF-only line ends", "com i dlit.ini", "[params]\np1=7\np2=8\n",
       {R("params", "p1"), R("params", "p2"), W("params", "p1", "9")}, {"7", "8"}, "[params]\r\np1=9\r\np2=8\r\n"},
      {"blanks around section names, keys and values", "com i dlit.ini", "[ params ]\r\n  p1 =  5  \r\n",
       {R("params", "p1"), W("params", "p1", "6")}, {"5"}, "[params]\r\np1=6\r\n"},
      {"names are matched without regard to case", "com i dlit.ini", "[PARAMS]\r\nP1=x\r\n",
       {R("params", "p1"), W("params", "p1", "y")}, {"x"}, "[PARAMS]\r\nP1=y\r\n"},
      // Wine drops blank lines when it rewrites a file and puts none before
      // a new section.
      {"other sections are kept; a new section goes at the end", "com i dlit.ini", "[a]\r\nk=1\r\n\r\n[b]\r\nk=2\r\n",
       {W("params", "p1", "3"), W("b", "k", "4")}, {}, "[a]\r\nk=1\r\n[b]\r\nk=4\r\n[params]\r\np1=3\r\n"},
      {"code page 1251 bytes pass through unchanged", "com i dlit.ini", std::nullopt,
       {W("params", "p1", "\xCF\xF0\xE8\xE2\xE5\xF2"), R("params", "p1")}, {"\xCF\xF0\xE8\xE2\xE5\xF2"},
       "[params]\r\np1=\xCF\xF0\xE8\xE2\xE5\xF2\r\n"},
      {"duplicate keys: the first one counts", "com i dlit.ini", "[params]\r\np1=a\r\np1=b\r\n",
       {R("params", "p1"), W("params", "p1", "c")}, {"a"}, "[params]\r\np1=c\r\np1=b\r\n"},
      // Wine looks in the first section of a name only.
      {"duplicate sections: only the first is searched", "com i dlit.ini", "[params]\r\np1=a\r\n[params]\r\np2=b\r\n",
       {R("params", "p2", "dflt")}, {"dflt"}, "[params]\r\np1=a\r\n[params]\r\np2=b\r\n"},
      {"no line end after the last line", "com i dlit.ini", "[params]\r\np1=5",
       {R("params", "p1"), W("params", "p2", "6")}, {"5"}, "[params]\r\np1=5\r\np2=6\r\n"},
      {"an equals sign inside a value", "com i dlit.ini", std::nullopt,
       {W("params", "p1", "a=b"), R("params", "p1")}, {"a=b"}, "[params]\r\np1=a=b\r\n"},
      // A line without "=" is a key without a value, which reads as the default.
      {"lines without an equals sign", "com i dlit.ini", "[params]\r\njunk\r\np1=1\r\n",
       {R("params", "p1"), R("params", "junk", "dflt"), W("params", "p2", "2")}, {"1", "dflt"},
       "[params]\r\njunk\r\np1=1\r\np2=2\r\n"},
      // Wine 8 ends a section name at the last "]" and takes a line without
      // "]" for a key: the header below is "params] ; port [COM3" to it, and
      // the write adds a second [params]. Windows ends the name at the first
      // "]" and takes a "[" line without "]" for a header named by the rest
      // of the line.
      {"a header with text and a second ] after the name", "com i dlit.ini",
       "[params] ; port [COM3]\r\np1=3\r\n", {R("params", "p1", "dflt"), W("params", "p1", "4")}, {"dflt"},
       "[params] ; port [COM3]\r\np1=3\r\n[params]\r\np1=4\r\n"},
      {"a header with two ]", "com i dlit.ini", "[a]b]\r\nk=1\r\n", {R("a", "k", "dflt"), R("a]b", "k", "dflt")},
       {"dflt", "1"}, "[a]b]\r\nk=1\r\n"},
      {"a header without ]", "com i dlit.ini", "[params \r\np1=3\r\n",
       {R("params", "p1", "dflt"), W("params", "p2", "5")}, {"dflt"}, "[params\r\np1=3\r\n[params]\r\np2=5\r\n"},
      // The vertical tab is a blank, like space and tab.
      {"the vertical tab is a blank", "com i dlit.ini", "\v[\vparams\v]\v\r\n\vp1\v=\v5\v\r\n",
       {R("params", "p1", "dflt"), R("\vparams\v", "\vp1\v", "dflt"), W("params", "p1", "6")}, {"5", "5"},
       "[params]\r\np1=6\r\n"},
      {"a vertical tab before ;", "com i dlit.ini", "[params]\r\n\v;p1=9\r\n",
       {R("params", "p1", "dflt"), W("params", "p1", "4")}, {"dflt"}, "[params]\r\n;p1=9\r\np1=4\r\n"},
      // Files that start with the UTF-16LE mark, as PowerShell writes them.
      {"UTF-16LE: a request read", "vr.ini", U16("[znah]\r\np1=1\r\n"), {I("znah", "p1", 7)}, {"1"},
       U16("[znah]\r\np1=1\r\n")},
      {"UTF-16LE: a request deleted", "vr.ini", U16("[znah]\r\np1=1\r\n"), {D("znah", "p1"), I("znah", "p1", 7)},
       {"7"}, U16("[znah]\r\n")},
      {"UTF-16LE: a key written", "com i dlit.ini", U16("[params]\r\np1=3\r\n"),
       {W("params", "p2", "5"), W("params", "p1", "4"), R("params", "p2")}, {"5"}, U16("[params]\r\np1=4\r\np2=5\r\n")},
      {"UTF-16LE: LF line ends", "vr.ini", U16("[a]\nx=1\n[znah]\np1=2\n"), {I("znah", "p1"), W("a", "y", "3")},
       {"2"}, U16("[a]\r\nx=1\r\ny=3\r\n[znah]\r\np1=2\r\n")},
      {"UTF-16LE: no line end after the last line", "vr.ini", U16("[znah]\r\np1=3"),
       {I("znah", "p1"), W("znah", "p2", "4")}, {"3"}, U16("[znah]\r\np1=3\r\np2=4\r\n")},
      {"UTF-16LE: no line end after the last line, deleted", "vr.ini", U16("[znah]\r\np1=3"), {D("znah", "p1")}, {},
       U16("[znah]\r\n")},
      {"UTF-16LE: characters outside the code page", "com i dlit.ini", foreign,
       {R("s", "k", "dflt"), W("s", "j", "2")}, {"?x"},
       U16("; ") + kCjk + U16("\r\n[s]\r\nk=").substr(2) + kCjk + U16("x\r\nj=2\r\n").substr(2)},
      {"UTF-16LE: a section added", "com i dlit.ini", U16("[znah]\r\np1=1\r\n"), {W("params", "p1", "3")}, {},
       U16("[znah]\r\np1=1\r\n[params]\r\np1=3\r\n")},
      // Other marks are no marks on Windows: their bytes belong to the first
      // line. Wine 8 reads and writes a file with the UTF-8 mark as UTF-8.
      {"a UTF-8 mark is part of the first line", "vr.ini", "\xEF\xBB\xBF[znah]\r\np1=1\r\n",
       {I("znah", "p1", 7), W("znah", "p1", "2")}, {"1"}, "\xEF\xBB\xBF[znah]\r\np1=2\r\n"},
      {"a UTF-16BE mark is no mark", "vr.ini", std::string("\xFE\xFF\0[\0z\0n\0a\0h\0]\0\r\0\n\0p\0" "1\0=\0" "1", 24),
       {I("znah", "p1", 7)}, {"7"}, std::string("\xFE\xFF\0[\0z\0n\0a\0h\0]\0\r\0\n\0p\0" "1\0=\0" "1", 24)},
  };
}

}  // namespace profile_cases
