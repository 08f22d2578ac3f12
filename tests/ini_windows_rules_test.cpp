// The INI files as the Windows profile functions read and write them, on real
// files: section headers that hold more than a name, files saved as UTF-16LE
// by other programs (PowerShell's Out-File, Notepad's "Unicode"), and the
// vertical tab as a blank. Each case gives the file bytes before, one call,
// what it returns and the file bytes after.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/cp1251.h"
#include "platform/posix/ini_files.h"
#include "tests/utf16_text.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

using utf16_text::U16;
using utf16_text::Utf16Units;

// Code page 1251 text from UTF-8 source text.
std::string Cp(std::string_view utf8) { return core::Text(utf8); }

// Read and ReadInt look a key up, Write and Delete change the file. The last two share one library
// call: Run passes a pointer to the value for Write and a null pointer for Delete.
enum class Op { Read, ReadInt, Write, Delete };

// One row of a test table. The rows are brace lists filled by position, so a field added or moved
// here shifts the meaning of each row below.
struct Case {
  const char* what;
  // An absent file and an empty one are different starting points, which is why this is an
  // optional and not just an empty string.
  std::optional<std::string> before;  // nothing: no file
  Op op;
  std::string section;
  std::string key;
  // ReadInt and Delete do not use it, so their rows pass an empty string.
  std::string value;     // Write: the value; Read: the default
  std::string expected;  // Read: the text; ReadInt: the number (default 7); otherwise unused
  // Reads are checked against it too, so a read row repeats its starting bytes here to show that
  // reading changes nothing.
  std::optional<std::string> after;  // nothing: no file
};

// Gives the raw bytes of the file, or nothing when there is none. An existing empty file gives an
// empty string: inserting an empty buffer sets the fail bit of ss, but str() still works. The
// binary mode matters because the tests compare single CR and LF bytes.
std::optional<std::string> Slurp(const fs::path& p) {
  if (!fs::exists(p)) return std::nullopt;
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Each TEST_F gets a fresh object of this class and with it its own directory, so tests running
// side by side do not meet in the same vr.ini.
class IniWindowsRules : public testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "ini-rules-XXXXXX").string();
    // mkdtemp replaces the six X in place, so it needs the string's own writable buffer. The
    // assertion leaves SetUp on failure, and dir_ then stays empty.
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = templ;
  }
  // The overload with an error code does not throw, so a directory that cannot be removed does not
  // fail a test that has passed.
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Plays the rows one by one on the same path. The checks are EXPECT and not ASSERT, so a failing
  // row is reported under its own text and the rows after it still run.
  void Run(const std::vector<Case>& cases) {
    const fs::path file = dir_ / "vr.ini";
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      // Makes the rows independent of each other: without it a row with no starting file would
      // find what the row before it left. Removing a file that is not there is no error.
      fs::remove(file);
      // The unnamed stream is destroyed at the end of this statement, so the bytes are flushed and
      // the file closed before the call under test opens it.
      if (c.before) std::ofstream(file, std::ios::binary) << *c.before;
      const std::string path = file.string();
      switch (c.op) {
        case Op::Read:
          EXPECT_EQ(platform::ini::ReadString(path, c.section, c.key, c.value, 2048), c.expected);
          break;
        case Op::ReadInt:
          // The default 7 differs from the numbers stored in the rows that expect 7, so there it
          // can only mean that the key was not found.
          EXPECT_EQ(std::to_string(platform::ini::ReadInt(path, c.section, c.key, 7)), c.expected);
          break;
        // OK is expected even where the names cannot be stored, as with section a]b. Such a
        // refusal shows only in the file staying as it was, which the check on the bytes below
        // catches.
        case Op::Write: EXPECT_EQ(platform::ini::WriteString(path, c.section, c.key, &c.value).ToString(), "OK"); break;
        // Deleting a key that is not there is OK as well and leaves the file alone.
        case Op::Delete: EXPECT_EQ(platform::ini::WriteString(path, c.section, c.key, nullptr).ToString(), "OK"); break;
      }
      EXPECT_EQ(Slurp(file), c.after);
      // The content functions agree with the file functions.
      if (c.before && c.op == Op::Read) {
        // FindValue has no default of its own and gives nothing for a missing key, so the row's
        // default is put in here to match what ReadString returns.
        EXPECT_EQ(platform::ini::FindValue(*c.before, c.section, c.key).value_or(c.value), c.expected);
      }
      if (c.before && (c.op == Op::Write || c.op == Op::Delete)) {
        // Rows without a starting file are left out because this function works on content that
        // already exists. For a refused name it must hand the content back unchanged.
        EXPECT_EQ(platform::ini::UpdateContent(*c.before, c.section, c.key, c.op == Op::Write ? &c.value : nullptr),
                  c.after);
      }
    }
  }

  fs::path dir_;
};

// With the last bracket as the end, the name in the first rows would be "params] ; port [COM3",
// and a write to params would add a second section. The same rule is why a]b is refused: a stored
// [a]b] would read back as section a.
TEST_F(IniWindowsRules, ASectionNameEndsAtTheFirstClosingBracket) {
  const std::string commented = "[params] ; port [COM3]\r\np1=3\r\n";
  Run({
      {"text after ] with a second ] is ignored", commented, Op::Read, "params", "p1", "d", "3", commented},
      {"a write goes into that section, not a second one", commented, Op::Write, "params", "p1", "4", "",
       "[params] ; port [COM3]\r\np1=4\r\n"},
      {"a new key goes under that header", commented, Op::Write, "params", "p2", "5", "",
       "[params] ; port [COM3]\r\np1=3\r\np2=5\r\n"},
      {"a name up to the first of two ]", "[a]b]\r\nk=1\r\n", Op::Read, "a", "k", "d", "1", "[a]b]\r\nk=1\r\n"},
      {"the whole bracketed text is no name", "[a]b]\r\nk=1\r\n", Op::Read, "a]b", "k", "d", "d", "[a]b]\r\nk=1\r\n"},
      {"]] after the name", "[a]]\r\nk=1\r\n", Op::ReadInt, "a", "k", "", "1", "[a]]\r\nk=1\r\n"},
      {"an empty name before a second ]", "[]x]\r\nk=1\r\n", Op::ReadInt, "", "k", "", "1", "[]x]\r\nk=1\r\n"},
      {"blanks inside the brackets before text after ]", "[ params ]x\r\np1=2\r\n", Op::ReadInt, "params", "p1", "",
       "2", "[ params ]x\r\np1=2\r\n"},
      {"a section holding ] cannot be stored", "[a]\r\nk=1\r\n", Op::Write, "a]b", "k", "2", "", "[a]\r\nk=1\r\n"},
      {"a section holding ] creates no file", std::nullopt, Op::Write, "a]b", "k", "2", "", std::nullopt},
  });
}

// Such a line is a header before it is anything else. So [t=1 opens a section named t=1 and gives
// section s no key "[t", and a new key for s has to go in above it.
TEST_F(IniWindowsRules, AnOpeningBracketWithoutAClosingOneStartsASectionToTheEndOfTheLine) {
  Run({
      {"read", "[params\r\np1=3\r\n", Op::ReadInt, "params", "p1", "", "3", "[params\r\np1=3\r\n"},
      {"blanks at the end trimmed", "[ params \t\v\r\np1=3", Op::ReadInt, "params", "p1", "", "3",
       "[ params \t\v\r\np1=3"},
      {"a write keeps that header", "[params\r\np1=3\r\n", Op::Write, "params", "p2", "5", "",
       "[params\r\np1=3\r\np2=5\r\n"},
      {"a delete keeps that header", "[znah\r\np1=1\r\n", Op::Delete, "znah", "p1", "", "", "[znah\r\n"},
      {"it ends the section before it", "[s]\r\nj=1\r\n[t\r\nk=1\r\n", Op::Read, "s", "k", "d", "d",
       "[s]\r\nj=1\r\n[t\r\nk=1\r\n"},
      {"a new key goes before it", "[s]\r\nj=1\r\n[t\r\nk=1\r\n", Op::Write, "s", "k", "2", "",
       "[s]\r\nj=1\r\nk=2\r\n[t\r\nk=1\r\n"},
      {"= in it is part of the name", "[s]\r\n[t=1\r\nk=2\r\n", Op::ReadInt, "t=1", "k", "", "2",
       "[s]\r\n[t=1\r\nk=2\r\n"},
      {"so it is no key", "[s]\r\n[t=1\r\n", Op::Read, "s", "[t", "d", "d", "[s]\r\n[t=1\r\n"},
  });
}

// Blanks are trimmed from both ends of names and values, in the file and in the names asked for,
// but not from the middle. A rewrite keeps what stands before the key and replaces the rest:
// "\vp1\v=\v5" becomes "\vp1=6".
TEST_F(IniWindowsRules, TheVerticalTabIsABlank) {
  Run({
      {"before [ and around the section name", "\v[\vparams\v]\v\r\np1=5\r\n", Op::ReadInt, "params", "p1", "", "5",
       "\v[\vparams\v]\v\r\np1=5\r\n"},
      {"around the key and the value", "[params]\r\n\vp1\v=\v5 x\v\r\n", Op::Read, "params", "p1", "d", "5 x",
       "[params]\r\n\vp1\v=\v5 x\v\r\n"},
      {"a value read as a number", "[znah]\r\np1=\v\v12\v\r\n", Op::ReadInt, "znah", "p1", "", "12",
       "[znah]\r\np1=\v\v12\v\r\n"},
      {"a rewritten key keeps its indent", "\v[\vparams\v]\r\n\vp1\v=\v5\r\n", Op::Write, "params", "p1", "6", "",
       "\v[\vparams\v]\r\n\vp1=6\r\n"},
      {"around the asked names", "[params]\r\np1=5\r\n", Op::ReadInt, "\vparams\v", "\vp1\v", "", "5",
       "[params]\r\np1=5\r\n"},
      {"asked names are written trimmed", std::nullopt, Op::Write, "\vparams\v", "\vp1\v", "1", "",
       "[params]\r\np1=1\r\n"},
      {"before ; makes a comment", "[params]\r\n\v;p1=9\r\n", Op::Read, "params", "p1", "d", "d",
       "[params]\r\n\v;p1=9\r\n"},
      {"a new key goes above such a comment", "[params]\r\n\v;p1=9\r\n", Op::Write, "params", "p1", "4", "",
       "[params]\r\np1=4\r\n\v;p1=9\r\n"},
      {"a header behind a vertical tab ends the section", "[s]\r\nj=1\r\n\v[t]\r\nk=1\r\n", Op::Delete, "s", "k", "",
       "", "[s]\r\nj=1\r\n\v[t]\r\nk=1\r\n"},
      {"inside a name it is part of it", "[a\vb]\r\nk\vl=1\r\n", Op::ReadInt, "a\vb", "k\vl", "", "1",
       "[a\vb]\r\nk\vl=1\r\n"},
  });
}

// The line written always ends in CRLF, while untouched lines keep their own ends. A last line
// without an end gets one before anything is added after it. Names match without regard to case
// and keep the file's spelling: writing ZNAH, P1 changes p1 under [znah].
TEST_F(IniWindowsRules, AUtf16FileIsReadAndWrittenAsUtf16) {
  const std::string request = U16("[znah]\r\np1=1\r\n");
  Run({
      {"a request written by PowerShell", request, Op::ReadInt, "znah", "p1", "", "1", request},
      {"its key deleted", request, Op::Delete, "znah", "p1", "", "", U16("[znah]\r\n")},
      {"a missing key deleted: nothing changes", request, Op::Delete, "znah", "p2", "", "", request},
      {"a key written into it", request, Op::Write, "znah", "p2", "5", "", U16("[znah]\r\np1=1\r\np2=5\r\n")},
      {"a key rewritten in it", request, Op::Write, "ZNAH", "P1", "0", "", U16("[znah]\r\np1=0\r\n")},
      {"a new section at its end", request, Op::Write, "params", "p1", "3", "",
       U16("[znah]\r\np1=1\r\n[params]\r\np1=3\r\n")},
      {"LF line ends: read", U16("[znah]\np1=2\n"), Op::ReadInt, "znah", "p1", "", "2", U16("[znah]\np1=2\n")},
      {"LF line ends: the other lines keep theirs", U16("[a]\nx=1\n[znah]\np1=2\n"), Op::Write, "a", "y", "3", "",
       U16("[a]\nx=1\ny=3\r\n[znah]\np1=2\n")},
      {"no final line end: read", U16("[znah]\r\np1=3"), Op::ReadInt, "znah", "p1", "", "3", U16("[znah]\r\np1=3")},
      {"no final line end: delete", U16("[znah]\r\np1=3"), Op::Delete, "znah", "p1", "", "", U16("[znah]\r\n")},
      {"no final line end: a key added", U16("[znah]\r\np1=3"), Op::Write, "znah", "p2", "4", "",
       U16("[znah]\r\np1=3\r\np2=4\r\n")},
      {"no final line end: a section added", U16("[znah]\r\np1=3"), Op::Write, "s", "k", "4", "",
       U16("[znah]\r\np1=3\r\n[s]\r\nk=4\r\n")},
      {"only the mark: a write fills it", "\xFF\xFE", Op::Write, "znah", "p1", "1", "", U16("[znah]\r\np1=1\r\n")},
      {"only the mark: nothing to read", "\xFF\xFE", Op::Read, "znah", "p1", "d", "d", "\xFF\xFE"},
      {"quotes and blanks as in a code page file", U16(" [ s ] \r\n k = ' v ' \r\n"), Op::Read, "s", "k", "d",
       " v ", U16(" [ s ] \r\n k = ' v ' \r\n")},
      {"the vertical tab in it", U16("\v[\vs\v]\r\n\vk\v=\v8\v\r\n"), Op::ReadInt, "s", "k", "", "8",
       U16("\v[\vs\v]\r\n\vk\v=\v8\v\r\n")},
      {"headers in it end at the first ]", U16("[s] ] x\r\nk=9\r\n"), Op::ReadInt, "s", "k", "", "9",
       U16("[s] ] x\r\nk=9\r\n")},
      {"an odd last byte is no character and stays", U16("[s]\r\nk=1\r\n") + "\x41", Op::Write, "s", "k", "2", "",
       U16("[s]\r\nk=2\r\n") + "\x41"},
  });
}

// Callers pass and receive code page 1251 bytes while the file holds UTF-16, so text is converted
// both ways. Byte 0x80 goes out as Ђ, 0x88 as €, and 0x98, which has no letter, as U+0098. A write
// must not pass the whole file through the code page, or each foreign character elsewhere in it
// would turn into question marks.
TEST_F(IniWindowsRules, AUtf16FileCrossesIntoCodePage1251) {
  const std::string russian = U16("; заметка\r\n[параметры]\r\nпорт=Ком3\r\n");
  // 中 and 😀 (two code units) are outside code page 1251.
  const std::string foreign = U16("; 中文 note\r\n[s]\r\nk=中x😀\r\nj=1\r\n[中]\r\nk=2\r\n");
  Run({
      {"Cyrillic names and values", russian, Op::Read, Cp("параметры"), Cp("порт"), "d",
       Cp("Ком3"), russian},
      {"a Cyrillic value written", russian, Op::Write, Cp("параметры"), Cp("порт"), Cp("Ком4 ё№"), "",
       U16("; заметка\r\n[параметры]\r\nпорт=Ком4 ё№\r\n")},
      {"a Cyrillic section added", std::string("\xFF\xFE"), Op::Write, Cp("знач"), "p1", Cp("да"), "",
       U16("[знач]\r\np1=да\r\n")},
      {"every byte of the code page goes out as its character", std::string("\xFF\xFE"), Op::Write, "s", "k",
       "\x80\x88\x98\xA0\xB9\xFF", "", U16("[s]\r\nk=Ђ€\xC2\x98\xC2\xA0№я\r\n")},
      {"characters outside the code page read as ?, one per code unit", foreign, Op::Read, "s", "k", "d", "?x??",
       foreign},
      {"a write keeps them everywhere else", foreign, Op::Write, "s", "j", "2", "",
       U16("; 中文 note\r\n[s]\r\nk=中x😀\r\nj=2\r\n[中]\r\nk=2\r\n")},
      {"a delete keeps them everywhere else", foreign, Op::Delete, "s", "j", "", "",
       U16("; 中文 note\r\n[s]\r\nk=中x😀\r\n[中]\r\nk=2\r\n")},
      {"a name outside the code page is not the name ?", foreign, Op::ReadInt, "?", "k", "", "7", foreign},
      {"a ? written where one stood", foreign, Op::Write, "s", "k", "?x??", "",
       U16("; 中文 note\r\n[s]\r\nk=?x??\r\nj=1\r\n[中]\r\nk=2\r\n")},
  });
}

TEST_F(IniWindowsRules, OtherMarksAreNoMarks) {
  // Only the UTF-16LE mark makes a UTF-16 file, as with the profile
  // functions of Windows: another mark is text of the first line.
  const std::string utf8 = "\xEF\xBB\xBF[znah]\r\np1=1\r\n";
  // Here the mark sits in front of a key line, so only that line is affected and the header on the
  // second line is recognised as usual.
  const std::string utf8Key = "\xEF\xBB\xBFp0=1\r\n[znah]\r\np1=1\r\n";
  // The s suffix keeps the zero bytes, at which a plain literal would be cut when turned into a
  // string. "\0001" is a zero byte followed by the digit 1, since an octal escape takes at most
  // three digits; "\01" would be a single byte of value 1.
  const std::string utf16be = "\xFE\xFF"s + "\0[\0z\0n\0a\0h\0]\0\r\0\n\0p\0001\0=\0001\0\r\0\n"s;
  Run({
      {"UTF-8: the first header is no header", utf8, Op::ReadInt, "znah", "p1", "", "7", utf8},
      {"UTF-8: a write adds a section", utf8, Op::Write, "znah", "p1", "2", "", utf8 + "[znah]\r\np1=2\r\n"},
      {"UTF-8: later lines read as usual", utf8Key, Op::ReadInt, "znah", "p1", "", "1", utf8Key},
      {"UTF-16BE: nothing reads", utf16be, Op::ReadInt, "znah", "p1", "", "7", utf16be},
      {"UTF-16BE: a write appends code page text", utf16be, Op::Write, "znah", "p1", "2", "",
       utf16be + "[znah]\r\np1=2\r\n"},
      {"FF alone is no mark", "\xFF[znah]\r\np1=1\r\n", Op::ReadInt, "znah", "p1", "", "7", "\xFF[znah]\r\np1=1\r\n"},
  });
}

// Stored as they are, these keys would read back as something else: a=b as key a with value "b=1",
// [a as a header, ;a as a comment. A value with a line end is not refused but shortened, so
// "2\r\n[t]" stores 2 and cannot open a section t.
TEST_F(IniWindowsRules, TheRefusalsHoldInUtf16Files) {
  const std::string file = U16("[s]\r\nk=1\r\n");
  Run({
      {"a key holding =", file, Op::Write, "s", "a=b", "1", "", file},
      {"a key holding a line end", file, Op::Write, "s", "a\nb", "1", "", file},
      {"a key starting with [", file, Op::Write, "s", "[a", "1", "", file},
      {"a key starting with ;", file, Op::Write, "s", ";a", "1", "", file},
      {"a section holding a line end", file, Op::Write, "s\r", "k", "1", "", file},
      {"a value is cut at its first line end", file, Op::Write, "s", "k", "2\r\n[t]", "", U16("[s]\r\nk=2\r\n")},
  });
}

}  // namespace
