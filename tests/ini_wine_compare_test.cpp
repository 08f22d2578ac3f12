// The portable INI code against what the Windows profile functions give
// under Wine, on the Windows build's own table of cases. Where they differ,
// the difference is listed here with its reason and the portable result is
// asserted; every other case must agree byte for byte. Where Wine itself
// reads a file otherwise than Windows does, the difference says so, and the
// portable code follows Windows.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <unistd.h>
#include <string>

#include "platform/posix/ini_files.h"
#include "tests/wine/profile_cases.h"

namespace {

// What one case leaves behind, in the form the case table also uses, so the two can be compared
// field by field.
struct Outcome {
  // In the order of the steps, with integers turned into decimal text so that both kinds of read
  // share one list.
  std::vector<std::string> reads;
  // Nothing when no file exists after the last step, which is not the same as an empty file.
  std::optional<std::string> after;
};

// Runs the steps of one case in order on one file, so a read sees the writes and deletes before
// it. The file is removed before and after, so cases that share a file name do not affect each
// other.
Outcome RunPortable(const profile_cases::Case& c, const std::filesystem::path& folder) {
  const std::string path = (folder / c.file).string();
  std::filesystem::remove(path);
  // The temporary stream closes at the end of the statement, before the first step opens the file.
  if (c.initial) std::ofstream(path, std::ios::binary) << *c.initial;
  Outcome o;
  for (const auto& s : c.steps) {
    switch (s.kind) {
      // What is compared with Windows is the file and the reads.
      case profile_cases::Step::Write: platform::ini::WriteString(path, s.section, s.key, &s.value).IgnoreError(); break;
      case profile_cases::Step::Delete: platform::ini::WriteString(path, s.section, s.key, nullptr).IgnoreError(); break;
      case profile_cases::Step::ReadString:
        // The value field has two uses: the text to store in a write step, the default in a step
        // that reads a string.
        o.reads.push_back(platform::ini::ReadString(path, s.section, s.key, s.value, s.buffer));
        break;
      case profile_cases::Step::ReadInt:
        o.reads.push_back(std::to_string(platform::ini::ReadInt(path, s.section, s.key, s.def)));
        break;
    }
  }
  if (std::filesystem::exists(path)) {
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators take the bytes as they are; formatted reading would skip blanks and
    // line ends, which are part of what is compared.
    o.after = std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::filesystem::remove(path);
  return o;
}

// Where the portable code gives another result than Wine, and why.
struct Difference {
  // Shown in the trace when a check on this case fails.
  const char* why;
  // Because empty falls back to the table's reads, an entry cannot use it to say that the portable
  // code reads nothing.
  std::vector<std::string> reads;    // the portable reads; empty: as Wine
  // Unlike the reads this has no fallback: it is compared as it stands, so an entry must give the
  // bytes even if only the reads differ. Left out, it would mean that no file remains.
  std::optional<std::string> after;  // the portable file bytes
  // Changes only the wording of the trace, not what is checked.
  bool wineUnlikeWindows = false;    // Wine reads the file otherwise than Windows; the portable code is as Windows
};

using profile_cases::U16;

// Keyed by the exact name of the case. The map is built on the first call and the same object is
// returned each time, which the test relies on when it compares an iterator from one call with
// end() from another.
const std::map<std::string, Difference>& Differences() {
  // A second entry under a name already listed would be dropped silently, as a map keeps the
  // first. In the first entry abc gives 0, 12x gives 12 and +3 gives 3: reading stops at the first
  // character that is no digit, and no digits at all make 0, not the default.
  static const std::map<std::string, Difference> d = {
      {"integers: leading digits after an optional sign",
       {"Wine reads numbers in base 0 (\"0x10\" is 16) and an empty value as the default; the portable code "
        "takes the leading decimal digits after an optional sign, so \"0x10\" is 0 and an empty value 0",
        {"0", "2", "12", "-5", "12", "3", "0", "0", "7", "9"},
        "[znah]\r\na=abc\r\nb=2\r\nc= 12 \r\nd=-5\r\ne=12x\r\nf=+3\r\ng=0x10\r\nh=\r\n"}},
      {"quotes around a whole value are taken off when read, kept when written",
       {"Wine rewrites the whole file from what it parsed and drops the blank after p3's closing quote; the "
        "portable code keeps every byte it does not write",
        {},
        "[params]\r\np1=\"abc\"\r\np2='q'\r\np3=\"a b\" \r\np4=\"open\r\np5=\"x y\"\r\n"}},
      {"CR-only line ends",
       {"Wine rewrites every line with CRLF; the portable code writes its own line with CRLF and keeps the "
        "others as they were",
        {},
        "[params]\rp1=9\r\np2=8\r"}},
      {"LF-only line ends",
       {"as with CR-only line ends", {}, "[params]\np1=9\r\np2=8\n"}},
      {"blanks around section names, keys and values",
       {"Wine rewrites the header and the key without their blanks; the portable code keeps the header and "
        "the key's spelling as they were",
        {},
        "[ params ]\r\n  p1=6\r\n"}},
      {"comment lines are kept and never match",
       {"Wine reads \";p1=9\" as a key named \";p1\" and puts a new key at the very end of its section; the "
        "portable code takes a line that starts with \";\" for a comment and puts a new key after the last "
        "key line of its section (\"# hash\" is no key line)",
        {"4", ""},
        "; first\r\n[params]\r\n;p1=9\r\np1=4\r\np2=5\r\n# hash\r\n"}},
      {"other sections are kept; a new section goes at the end",
       {"Wine drops blank lines when it rewrites a file; the portable code keeps them",
        {},
        "[a]\r\nk=1\r\n\r\n[b]\r\nk=4\r\n[params]\r\np1=3\r\n"}},
      {"a header with text and a second ] after the name",
       {"Wine 8 ends a section name at the last \"]\", so it reads no [params] here and its write adds a second "
        "one; Windows ends the name at the first \"]\" and ignores the rest of the line",
        {"3"},
        "[params] ; port [COM3]\r\np1=4\r\n",
        true}},
      {"a header with two ]",
       {"Wine 8 ends a section name at the last \"]\" (\"a]b\"); Windows at the first (\"a\")",
        {"1", "dflt"},
        "[a]b]\r\nk=1\r\n",
        true}},
      {"a header without ]",
       {"Wine 8 takes a \"[\" line without \"]\" for a key and adds a second [params]; Windows takes it for a "
        "header named by the rest of the line, blanks trimmed",
        {"3"},
        "[params \r\np1=3\r\np2=5\r\n",
        true}},
      {"the vertical tab is a blank",
       {"Wine rewrites the header and the key without their blanks; the portable code keeps the header and the "
        "key's spelling as they were",
        {},
        "\v[\vparams\v]\v\r\n\vp1=6\r\n"}},
      {"a vertical tab before ;",
       {"Wine reads \";p1=9\" as a key named \";p1\" (blanks before it trimmed) and puts a new key after it; the "
        "portable code takes a line whose first non-blank character is \";\" for a comment and puts a new key "
        "right after the header",
        {},
        "[params]\r\np1=4\r\n\v;p1=9\r\n"}},
      {"UTF-16LE: LF line ends",
       {"as with LF-only line ends: Wine rewrites every line with CRLF, in UTF-16LE as well",
        {},
        U16("[a]\nx=1\ny=3\r\n[znah]\np1=2\n")}},
      {"a UTF-8 mark is part of the first line",
       {"Wine 8 reads and writes a file with the UTF-8 mark as UTF-8; Windows knows only the UTF-16LE mark and "
        "reads the UTF-8 mark as part of the first line, so [znah] is no header there",
        {"7"},
        "\xEF\xBB\xBF[znah]\r\np1=1\r\n[znah]\r\np1=2\r\n",
        true}},
  };
  return d;
}

}  // namespace

// Holds the list and the table together in both directions: a case not listed must match the table
// exactly, and a listed one must give its stated result and really differ. A change in the
// portable code therefore shows up even where it removes a difference.
TEST(IniAgainstWine, EveryCaseAgreesOrDiffersForAStatedReason) {
  // The process id keeps two runs at the same time out of each other's files.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("ini-wine-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  for (const auto& c : profile_cases::Cases()) {
    SCOPED_TRACE(c.name);
    const Outcome o = RunPortable(c, folder);
    auto it = Differences().find(c.name);
    // No entry means no excuse: both the reads and the bytes must equal the table's.
    if (it == Differences().end()) {
      EXPECT_EQ(o.reads, c.reads);
      EXPECT_EQ(o.after, c.after);
      continue;
    }
    const Difference& d = it->second;
    // Adds the reason to the case name already in the trace, so a failure shows both.
    SCOPED_TRACE(std::string(d.wineUnlikeWindows ? "Wine differs from Windows; the portable code follows Windows: " : "") +
                 d.why);
    // With no reads listed, the portable code must read just what the table says, and the
    // difference must then lie in the file bytes.
    EXPECT_EQ(o.reads, d.reads.empty() ? c.reads : d.reads);
    EXPECT_EQ(o.after, d.after);
    // Catches entries that have become stale. One differing part is enough, so an entry whose
    // reads agree still passes if its bytes do not.
    EXPECT_FALSE(o.reads == c.reads && o.after == c.after) << "listed as a difference but agrees with Wine";
  }
  // Reached even after failed checks, since EXPECT does not leave the test.
  std::filesystem::remove_all(folder);
  // The loop above looks only from cases to entries, so an entry with a misspelt or renamed case
  // would never be used. This pass goes the other way and reports it.
  for (const auto& [name, d] : Differences()) {
    bool named = false;
    for (const auto& c : profile_cases::Cases()) named = named || name == c.name;
    EXPECT_TRUE(named) << "a listed difference names no case: " << name;
  }
}
