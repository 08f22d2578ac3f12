#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/posix/ini_files.h"
#include "platform/posix/posix_error.h"

namespace fs = std::filesystem;
using platform::ini::FindValue;
using platform::ini::ParseProfileInt;
using platform::ini::UpdateContent;
using namespace std::string_literals;

namespace {

// ---- on the text ---------------------------------------------------------------

bool SameNameForTest(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

struct FindCase {
  const char* what;
  std::string content;
  std::string section;
  std::string key;
  std::optional<std::string> expected;
};

TEST(IniFindValue, ReadsTheFormatAsTheProfileFunctionsDo) {
  const std::vector<FindCase> cases = {
      {"plain", "[params]\r\np1=5\r\np2=7\r\n", "params", "p2", "7"},
      {"names ignore ASCII case", "[PaRaMs]\r\nP1=5\r\n", "params", "p1", "5"},
      {"blanks around names and value", " \t[ params \t]\r\n \tp1 \t= \t5 x \t\r\n", "params", "p1", "5 x"},
      {"blanks around the asked names", "[params]\r\np1=5\r\n", " params\t", "\tp1 ", "5"},
      {"double quotes removed", "[s]\r\nk=\" a b \"\r\n", "s", "k", " a b "},
      {"single quotes removed", "[s]\r\nk='x'\r\n", "s", "k", "x"},
      {"only one pair removed", "[s]\r\nk=''x''\r\n", "s", "k", "'x'"},
      {"unmatched quotes kept", "[s]\r\nk=\"x'\r\n", "s", "k", "\"x'"},
      {"a lone quote kept", "[s]\r\nk=\"\r\n", "s", "k", "\""},
      {"empty quotes", "[s]\r\nk=\"\"\r\n", "s", "k", ""},
      {"empty value", "[s]\r\nk=\r\n", "s", "k", ""},
      {"value keeps = and ;", "[s]\r\nk=a=b ; c\r\n", "s", "k", "a=b ; c"},
      {"comment line", "[s]\r\n;k=1\r\nk=2\r\n", "s", "k", "2"},
      {"indented comment line", "[s]\r\n  \t;k=1\r\n", "s", "k", std::nullopt},
      {"; inside a key is part of it", "[s]\r\na;k=1\r\n", "s", "a;k", "1"},
      {"# is no comment", "[s]\r\n#k=1\r\n", "s", "#k", "1"},
      {"a line without = is no key", "[s]\r\nk\r\nk 1\r\n", "s", "k", std::nullopt},
      {"first duplicate key wins", "[s]\r\nk=1\r\nK=2\r\n", "s", "k", "1"},
      {"first duplicate section wins", "[s]\r\nk=1\r\n[S]\r\nk=2\r\n", "s", "k", "1"},
      {"a later duplicate section is never read", "[s]\r\nj=1\r\n[t]\r\n[s]\r\nk=2\r\n", "s", "k", std::nullopt},
      {"LF line ends", "[s]\nj=1\nk=2\n", "s", "k", "2"},
      {"CR line ends", "[s]\rj=1\rk=2\r", "s", "k", "2"},
      {"mixed line ends", "[a]\r\nx=0\n[s]\rk=2\r\n", "s", "k", "2"},
      {"last line without line end", "[s]\r\nk=2", "s", "k", "2"},
      {"key before any section", "k=1\r\n[s]\r\n", "s", "k", std::nullopt},
      {"no section is not the empty section", "k=1\r\n", "", "k", std::nullopt},
      {"empty section name", "[]\r\nk=1\r\n", "", "k", "1"},
      {"blank section name", "[  ]\r\nk=1\r\n", "", "k", "1"},
      {"empty key name", "[s]\r\n=1\r\n", "s", "", "1"},
      {"text after ] ignored", "[s] ; note\r\nk=1\r\n", "s", "k", "1"},
      {"name up to the first ]", "[a]b]\r\nk=1\r\n", "a", "k", "1"},
      {"no name up to the last ]", "[a]b]\r\nk=1\r\n", "a]b", "k", std::nullopt},
      {"[ without ] is a header to the line end", "[s]\r\n[t \r\nk=1\r\n", "t", "k", "1"},
      {"[ without ] ends the section before", "[s]\r\n[t\r\nk=1\r\n", "s", "k", std::nullopt},
      {"[ without ] is never a key", "[s]\r\n[t=1\r\n", "s", "[t", std::nullopt},
      {"vertical tabs are blanks", "\v[\vs\v]\r\n\vk\v=\v1\v\r\n", "s", "k", "1"},
      {"missing section", "[s]\r\nk=1\r\n", "t", "k", std::nullopt},
      {"missing key", "[s]\r\nk=1\r\n", "s", "j", std::nullopt},
      {"empty content", "", "s", "k", std::nullopt},
      {"only a header", "[s]", "s", "k", std::nullopt},
      {"raw cp1251 bytes", "[\xcf\xe0\xf0]\r\n\xea\xeb=\xe7\xed\xe0\xf7\r\n", "\xcf\xe0\xf0", "\xea\xeb",
       "\xe7\xed\xe0\xf7"},
      {"case folding is ASCII only", "[\xcf]\r\nk=1\r\n", "\xef", "k", std::nullopt},
      {"NUL bytes are ordinary bytes", "[s]\r\n\0junk\0\r\nk=a\0b\r\n"s, "s", "k", "a\0b"s},
      {"blank lines between", "\r\n\r\n[s]\r\n\r\n\r\nk=1\r\n", "s", "k", "1"},
  };
  for (const FindCase& c : cases) {
    EXPECT_EQ(FindValue(c.content, c.section, c.key), c.expected) << c.what;
  }
}

struct UpdateCase {
  const char* what;
  std::string content;
  std::string section;
  std::string key;
  std::optional<std::string> value;  // nothing: delete
  std::string expected;
};

TEST(IniUpdateContent, ChangesOnlyTheOneLine) {
  const std::vector<UpdateCase> cases = {
      {"creates section and key", "", "params", "p1", "3", "[params]\r\np1=3\r\n"},
      {"value exactly as given", "", "s", "k", "  'x' ", "[s]\r\nk=  'x' \r\n"},
      {"empty value", "[s]\r\nk=1\r\n", "s", "k", "", "[s]\r\nk=\r\n"},
      {"updates in place, keeps spelling and indent", "[A]\n  P1 = old ; x\nq=1\n", "a", "p1", "new",
       "[A]\n  P1=new\r\nq=1\n"},
      {"updates the first duplicate only", "[s]\nk=1\nk=2\n", "s", "k", "9", "[s]\nk=9\r\nk=2\n"},
      {"updates the last line without line end", "[s]\nk=1", "s", "k", "2", "[s]\nk=2\r\n"},
      {"same value gives the same bytes", "[s]\r\nk=1\r\n", "s", "k", "1", "[s]\r\nk=1\r\n"},
      {"new key after the section's last key", "[a]\r\nx=1\r\n\r\n;c\r\n[b]\r\ny=2\r\n", "a", "z", "3",
       "[a]\r\nx=1\r\nz=3\r\n\r\n;c\r\n[b]\r\ny=2\r\n"},
      {"new key after the header of a keyless section", "[a]\r\n;c\r\nnote\r\n[b]\r\n", "a", "z", "3",
       "[a]\r\nz=3\r\n;c\r\nnote\r\n[b]\r\n"},
      {"new key after a last line without line end", "[s]\nk=1", "s", "j", "2", "[s]\nk=1\r\nj=2\r\n"},
      {"new key after a header without line end", "[s]", "s", "k", "1", "[s]\r\nk=1\r\n"},
      {"new key into the first duplicate section", "[s]\r\nj=1\r\n[S]\r\nk=2\r\n", "s", "k", "3",
       "[s]\r\nj=1\r\nk=3\r\n[S]\r\nk=2\r\n"},
      {"new section at the end", "[a]\nx=1\n", "b", "k", "1", "[a]\nx=1\n[b]\r\nk=1\r\n"},
      {"new section after a last line without line end", "[a]\nx=1", "b", "k", "1",
       "[a]\nx=1\r\n[b]\r\nk=1\r\n"},
      {"CR line ends elsewhere kept", "[a]\rx=1\r", "a", "y", "2", "[a]\rx=1\ry=2\r\n"},
      {"a key line before any section is no entry", "k=0\r\n", "s", "k", "1", "k=0\r\n[s]\r\nk=1\r\n"},
      {"empty section and key names", "", "", "", "v", "[]\r\n=v\r\n"},
      {"asked names are trimmed", "", " s\t", " k ", "v", "[s]\r\nk=v\r\n"},
      {"a value is cut at its first line end", "", "s", "k", "a\r\n[x]\r\nb", "[s]\r\nk=a\r\n"},
      {"a key with = cannot be stored", "[s]\r\n", "s", "a=b", "1", "[s]\r\n"},
      {"a key with a line end cannot be stored", "[s]\r\n", "s", "a\nb", "1", "[s]\r\n"},
      {"a key starting with ; cannot be stored", "[s]\r\n", "s", ";a", "1", "[s]\r\n"},
      {"a key starting with [ cannot be stored", "[s]\r\n", "s", "[a]", "1", "[s]\r\n"},
      {"a section with a line end cannot be stored", "", "a\rb", "k", "1", ""},
      {"a section with ] cannot be stored", "[a]\r\n", "a]b", "k", "1", "[a]\r\n"},
      {"a header without ] takes a new key", "[s\r\n", "s", "k", "1", "[s\r\nk=1\r\n"},
      {"binary junk kept", "\0\xff[\0\r\n"s, "s", "k", "1", "\0\xff[\0\r\n[s]\r\nk=1\r\n"s},
      {"delete keeps the header", "[s]\r\nk=1\r\n", "s", "k", std::nullopt, "[s]\r\n"},
      {"delete keeps neighbours", "[s]\r\nj=0\r\n; c\r\nK = 1\r\nl=2\r\n[t]\r\nk=3\r\n", "s", "k", std::nullopt,
       "[s]\r\nj=0\r\n; c\r\nl=2\r\n[t]\r\nk=3\r\n"},
      {"delete removes every line of the key", "[s]\nk=1\nx=0\nk=2\n", "s", "k", std::nullopt, "[s]\nx=0\n"},
      {"delete of a last line without line end", "[s]\r\nj=0\r\nk=1", "s", "k", std::nullopt, "[s]\r\nj=0\r\n"},
      {"delete of a missing key", "[s]\r\nj=0", "s", "k", std::nullopt, "[s]\r\nj=0"},
      {"delete from a missing section", "[t]\r\nk=0\r\n", "s", "k", std::nullopt, "[t]\r\nk=0\r\n"},
      {"delete from empty content", "", "s", "k", std::nullopt, ""},
      {"delete leaves later duplicate sections", "[s]\r\n[s]\r\nk=1\r\n", "s", "k", std::nullopt,
       "[s]\r\n[s]\r\nk=1\r\n"},
      {"comment and unknown lines are no keys", "[s]\r\n;k=1\r\nk\r\n", "s", "k", std::nullopt,
       "[s]\r\n;k=1\r\nk\r\n"},
  };
  for (const UpdateCase& c : cases) {
    const std::string* value = c.value ? &*c.value : nullptr;
    EXPECT_EQ(UpdateContent(c.content, c.section, c.key, value), c.expected) << c.what;
  }
}

// Random content built from the format's awkward pieces: whatever it holds, a
// written value reads back, a removed key reads as missing, and every other
// key reads as before.
TEST(IniUpdateContent, HostileContentKeepsEveryOtherKey) {
  const std::vector<std::string> pieces = {
      "[s]", "[ S ]", "[t]", "[]", "k=1", " K = '2' ", "j=3", ";k=9", "k", "=", "[", "]", "\r", "\n",
      "\r\n", "\r\n", "\r\n", "\0"s, "\xff", " ", "\t", "x", "\"", "[s", "s]",
  };
  const std::vector<std::pair<std::string, std::string>> probes = {
      {"s", "k"}, {"s", "j"}, {"t", "k"}, {"t", "j"}, {"", "k"}, {"", ""}, {"s", ""}, {"[s", "k"}, {"u", "k"},
  };
  std::mt19937 rng(12345);
  for (int round = 0; round < 2000; ++round) {
    std::string content;
    int n = static_cast<int>(rng() % 40);
    for (int i = 0; i < n; ++i) content += pieces[rng() % pieces.size()];
    const auto& [section, key] = probes[rng() % 4];
    const std::string value = "v" + std::to_string(round);

    std::string written = UpdateContent(content, section, key, &value);
    ASSERT_EQ(FindValue(written, section, key), value) << testing::PrintToString(content);
    std::string removed = UpdateContent(written, section, key, nullptr);
    ASSERT_EQ(FindValue(removed, section, key), std::nullopt) << testing::PrintToString(content);
    for (const auto& [s, k] : probes) {
      if (SameNameForTest(s, section) && SameNameForTest(k, key)) continue;
      ASSERT_EQ(FindValue(written, s, k), FindValue(content, s, k))
          << testing::PrintToString(content) << " probe " << s << "/" << k;
      ASSERT_EQ(FindValue(removed, s, k), FindValue(content, s, k))
          << testing::PrintToString(content) << " probe " << s << "/" << k;
    }
  }
}

TEST(IniParseProfileInt, LeadingDecimalNumberWrappingAt32Bits) {
  const std::vector<std::pair<std::string, int>> cases = {
      {"0", 0},
      {"5", 5},
      {"12abc", 12},
      {"abc", 0},
      {"", 0},
      {"-3", -3},
      {"+7", 7},
      {"-", 0},
      {" \t42 ", 42},
      {"- 3", 0},
      {"0x10", 0},
      {"007", 7},
      {"1.9", 1},
      {"2147483647", INT_MAX},
      {"2147483648", INT_MIN},
      {"-2147483648", INT_MIN},
      {"4294967295", -1},
      {"4294967297", 1},
      {"99999999999999999999", 1661992959},  // modulo 2^32
      {"-4294967296", 0},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(ParseProfileInt(text), expected) << '"' << text << '"';
  }
}

// ---- on files ------------------------------------------------------------------

using platform::ini::ReadInt;
using platform::ini::ReadString;
using platform::ini::WriteString;

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void Spit(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

ino_t Inode(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Sets or clears the immutable attribute; false where the file system or the
// process's rights do not allow it.
bool SetImmutable(const fs::path& p, bool on) {
  int fd = ::open(p.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return ok;
}

class IniFileTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "ini-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    file_ = dir_ / "com i dlit.ini";
  }
  void TearDown() override {
    for (const fs::path& p : locked_) SetImmutable(p, false);
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
  }
  // Makes a folder refuse new files or a file refuse writes, in a way that
  // holds also for root (which ignores permission bits): the immutable
  // attribute when the process runs as root, the permission bits otherwise.
  bool Lock(const fs::path& p) {
    if (::geteuid() != 0) {
      fs::permissions(p, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                      fs::perm_options::remove);
      return true;
    }
    if (!SetImmutable(p, true)) return false;
    locked_.push_back(p);
    return true;
  }
  std::string Path() const { return file_.string(); }

  fs::path dir_;
  fs::path file_;
  std::vector<fs::path> locked_;
};

TEST_F(IniFileTest, MissingFileReadsTheDefaults) {
  EXPECT_EQ(ReadString(Path(), "params", "p1", "def", 2048), "def");
  EXPECT_EQ(ReadInt(Path(), "params", "p1", 7), 7);
  EXPECT_EQ(ReadInt((dir_ / "no folder" / "vr.ini").string(), "znah", "p1", 7), 7);
  EXPECT_EQ(ReadString("", "s", "k", "d", 2048), "d");
}

TEST_F(IniFileTest, ReadIntGivesTheDefaultOnlyForAMissingKey) {
  Spit(file_, "[znah]\r\np1=abc\r\np2=2\r\np3=\r\np4=12abc\r\np5=-3\r\n");
  EXPECT_EQ(ReadInt(Path(), "znah", "p1", 7), 0);
  EXPECT_EQ(ReadInt(Path(), "ZNAH", "p2", 7), 2);
  EXPECT_EQ(ReadInt(Path(), "znah", "p3", 7), 0);
  EXPECT_EQ(ReadInt(Path(), "znah", "p4", 7), 12);
  EXPECT_EQ(ReadInt(Path(), "znah", "p5", 7), -3);
  EXPECT_EQ(ReadInt(Path(), "znah", "p6", 7), 7);
  EXPECT_EQ(ReadInt(Path(), "other", "p1", 7), 7);
}

TEST_F(IniFileTest, ReadStringFillsABufferOfTheGivenSize) {
  const std::string longValue(3000, 'x');
  Spit(file_, "[params]\r\np2=" + longValue + "\r\np3=a\0b\r\n"s);
  EXPECT_EQ(ReadString(Path(), "params", "p2", "", 2048), longValue.substr(0, 2047));
  EXPECT_EQ(ReadString(Path(), "params", "p2", "", 1), "");
  EXPECT_EQ(ReadString(Path(), "params", "p2", "", 0), "");
  EXPECT_EQ(ReadString(Path(), "params", "p3", "", 2048), "a");  // a C buffer ends at NUL
  EXPECT_EQ(ReadString(Path(), "params", "p9", "default", 4), "def");
}

TEST_F(IniFileTest, FirstWriteCreatesTheFileInCrlfLines) {
  const std::string three = "3";
  const std::string five = "5";
  const std::string empty;
  EXPECT_EQ(WriteString(Path(), "params", "p1", &three).ToString(), "OK");
  EXPECT_EQ(Slurp(file_), "[params]\r\np1=3\r\n");
  EXPECT_EQ(WriteString(Path(), "params", "p2", &five).ToString(), "OK");
  EXPECT_EQ(WriteString(Path(), "params", "p1", &empty).ToString(), "OK");
  EXPECT_EQ(Slurp(file_), "[params]\r\np1=\r\np2=5\r\n");
  EXPECT_EQ(ReadString(Path(), "params", "p1", "def", 2048), "");
  EXPECT_EQ(ReadString(Path(), "params", "p2", "", 2048), "5");
  EXPECT_EQ(Names(dir_), std::vector<std::string>{"com i dlit.ini"});  // no temporary file left
}

TEST_F(IniFileTest, WriteKeepsTheRestOfAForeignFile) {
  const std::string before = "; written by hand\n[other]\nx = 1\n\n[params]\np1 = 4 ; four\ngarbage\n";
  Spit(file_, before);
  const std::string six = "6";
  EXPECT_EQ(WriteString(Path(), "params", "P1", &six).ToString(), "OK");
  EXPECT_EQ(Slurp(file_), "; written by hand\n[other]\nx = 1\n\n[params]\np1=6\r\ngarbage\n");
}

TEST_F(IniFileTest, DeleteFromAMissingFileOrSectionChangesNothing) {
  EXPECT_EQ(WriteString(Path(), "znah", "p1", nullptr).ToString(), "OK");
  EXPECT_FALSE(fs::exists(file_));
  EXPECT_TRUE(Names(dir_).empty());

  Spit(file_, "[other]\np1=1\n");
  const ino_t inode = Inode(file_);
  EXPECT_EQ(WriteString(Path(), "znah", "p1", nullptr).ToString(), "OK");
  EXPECT_EQ(Slurp(file_), "[other]\np1=1\n");
  EXPECT_EQ(Inode(file_), inode);  // not rewritten

  Spit(file_, "[znah]\np1=1\n");
  EXPECT_EQ(WriteString(Path(), "znah", "p1", nullptr).ToString(), "OK");
  EXPECT_EQ(Slurp(file_), "[znah]\n");
  EXPECT_EQ(ReadInt(Path(), "znah", "p1", 0), 0);
}

TEST_F(IniFileTest, AWriteReplacesTheFileAndKeepsItsPermissions) {
  Spit(file_, "[params]\r\np1=1\r\n");
  fs::permissions(file_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                  fs::perm_options::replace);
  const ino_t inode = Inode(file_);
  const std::string two = "2";
  EXPECT_EQ(WriteString(Path(), "params", "p1", &two).ToString(), "OK");
  EXPECT_EQ(Slurp(file_), "[params]\r\np1=2\r\n");
  EXPECT_NE(Inode(file_), inode);  // a new file renamed over the old one
  EXPECT_EQ(fs::status(file_).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(Names(dir_), std::vector<std::string>{"com i dlit.ini"});

  const ino_t again = Inode(file_);
  EXPECT_EQ(WriteString(Path(), "params", "p1", &two).ToString(), "OK");  // the same bytes: left alone
  EXPECT_EQ(Inode(file_), again);
}

TEST_F(IniFileTest, AWriteThroughASymbolicLinkUpdatesItsTarget) {
  fs::create_directory(dir_ / "real");
  Spit(dir_ / "real" / "vr.ini", "[znah]\np1=1\n");
  fs::create_symlink("real/vr.ini", dir_ / "vr.ini");
  EXPECT_EQ(WriteString((dir_ / "vr.ini").string(), "znah", "p1", nullptr).ToString(), "OK");
  EXPECT_TRUE(fs::is_symlink(dir_ / "vr.ini"));
  EXPECT_EQ(Slurp(dir_ / "real" / "vr.ini"), "[znah]\n");
}

TEST_F(IniFileTest, APathThatIsNoFileIsLeftAlone) {
  const std::string one = "1";
  fs::create_directory(file_);
  EXPECT_EQ(WriteString(Path(), "params", "p1", &one).code(), EISDIR);
  EXPECT_TRUE(fs::is_directory(file_));
  EXPECT_TRUE(fs::is_empty(file_));
  EXPECT_EQ(Names(dir_), std::vector<std::string>{"com i dlit.ini"});
  EXPECT_EQ(ReadString(Path(), "params", "p1", "d", 2048), "d");
  EXPECT_EQ(ReadInt(Path(), "params", "p1", 7), 7);

  // A named pipe with no writer would block a plain open.
  const fs::path fifo = dir_ / "vr.ini";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  EXPECT_EQ(ReadInt(fifo.string(), "znah", "p1", 7), 7);
  EXPECT_EQ(WriteString(fifo.string(), "znah", "p1", &one).fault(), platform::Status::Fault::NotAFile);
  EXPECT_TRUE(fs::is_fifo(fifo));

  // A missing folder: nothing is created.
  EXPECT_EQ(WriteString((dir_ / "missing" / "vr.ini").string(), "znah", "p1", &one).code(), ENOENT);
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

TEST_F(IniFileTest, AFileThatRefusesWritesStaysIntact) {
  const std::string before = "[params]\r\np1=1\r\n";
  Spit(file_, before);
  if (!Lock(file_)) GTEST_SKIP() << "running as root where the immutable attribute is not available";
  const std::string two = "2";
  // Permission bits refuse with EACCES; the immutable attribute with EPERM.
  for (const platform::Status& s : {WriteString(Path(), "params", "p1", &two), WriteString(Path(), "params", "p1", nullptr)}) {
    EXPECT_TRUE(s.code() == EACCES || s.code() == EPERM) << s.ToString();
    EXPECT_EQ(s.source(), platform::Status::Source::Errno);
  }
  EXPECT_EQ(Slurp(file_), before);
  EXPECT_EQ(Names(dir_), std::vector<std::string>{"com i dlit.ini"});
}

TEST_F(IniFileTest, AFolderThatRefusesNewFilesGetsTheFileRewrittenInPlace) {
  Spit(file_, "[params]\r\np1=1\r\n");
  const ino_t inode = Inode(file_);
  if (!Lock(dir_)) GTEST_SKIP() << "running as root where the immutable attribute is not available";
  const std::string longer = "22222";
  const std::string shorter = "3";
  EXPECT_EQ(WriteString(Path(), "params", "p1", &longer).ToString(), "OK");
  EXPECT_EQ(Slurp(file_), "[params]\r\np1=22222\r\n");
  EXPECT_EQ(WriteString(Path(), "params", "p1", &shorter).ToString(), "OK");
  EXPECT_EQ(Slurp(file_), "[params]\r\np1=3\r\n");
  EXPECT_EQ(Inode(file_), inode);
  EXPECT_EQ(Names(dir_), std::vector<std::string>{"com i dlit.ini"});

  // No file yet in such a folder: the write is lost, nothing appears.
  const platform::Status lost = WriteString((dir_ / "vr.ini").string(), "znah", "p1", &shorter);
  EXPECT_TRUE(lost.code() == EACCES || lost.code() == EPERM) << lost.ToString();
  EXPECT_EQ(Names(dir_), std::vector<std::string>{"com i dlit.ini"});
}

// ---- the replacement, seen from the system calls ------------------------------

// The calls a replacement made, in order: "fsync <path>" and "rename <from>".
std::vector<std::string> g_calls;
int g_failFsync = 0;   // errno for fsync to fail with, 0: succeed
int g_failRename = 0;  // errno for rename to fail with, 0: succeed

std::string PathOfFd(int fd) {
  std::error_code ec;
  return fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec).string();
}
int RecordFsync(int fd) {
  g_calls.push_back("fsync " + PathOfFd(fd));
  if (g_failFsync != 0) {
    errno = g_failFsync;
    return -1;
  }
  return ::fsync(fd);
}
int RecordRename(const char* from, const char* to) {
  g_calls.push_back("rename " + std::string(from));
  if (g_failRename != 0) {
    errno = g_failRename;
    return -1;
  }
  return ::rename(from, to);
}
const platform::files::FileCalls kRecordingCalls{RecordFsync, RecordRename};

bool IsTemporary(const std::string& name) { return name.find(".ini-") != std::string::npos; }

TEST_F(IniFileTest, TheNewContentIsOnDiskBeforeItIsRenamedOverTheOldFile) {
  for (const bool exists : {false, true}) {
    SCOPED_TRACE(exists ? "replacing a file" : "a new file");
    fs::remove(file_);
    if (exists) Spit(file_, "[params]\r\np1=1\r\n");
    g_calls.clear();
    g_failFsync = g_failRename = 0;
    const std::string two = "2";
    ASSERT_EQ(WriteString(Path(), "params", "p1", &two, kRecordingCalls).ToString(), "OK");
    EXPECT_EQ(Slurp(file_), "[params]\r\np1=2\r\n");
    // The temporary file is flushed, then renamed; nothing else is renamed.
    const auto rename = std::find_if(g_calls.begin(), g_calls.end(),
                                     [](const std::string& c) { return c.starts_with("rename "); });
    ASSERT_NE(rename, g_calls.end());
    const std::string temp = rename->substr(7);
    EXPECT_TRUE(IsTemporary(temp)) << temp;
    EXPECT_NE(std::find(g_calls.begin(), rename, "fsync " + temp), rename) << "no fsync of " << temp << " before the rename";
    EXPECT_EQ(std::count_if(g_calls.begin(), g_calls.end(), [](const std::string& c) { return c.starts_with("rename "); }), 1);
  }
}

TEST_F(IniFileTest, AFailedFlushOrRenameLeavesNoTemporaryFileAndSaysWhy) {
  struct Case {
    const char* name;
    bool exists;
    int failFsync;
    int failRename;
    int expectedCode;         // 0: the write succeeds
    const char* expectedIn;   // the call named in the status
    std::string after;        // the file afterwards; "" missing
  };
  const std::string before = "[params]\r\np1=1\r\n";
  const std::string updated = "[params]\r\np1=2\r\n";
  const Case cases[] = {
      {"new file, rename fails", false, 0, EXDEV, EXDEV, "rename ", ""},
      {"new file, fsync fails", false, EIO, 0, EIO, "fsync ", ""},
      {"old file, fsync fails: the old file stays", true, EIO, 0, EIO, "fsync ", before},
      // A folder that refuses the rename: the file itself is rewritten.
      {"old file, rename fails: rewritten in place", true, 0, EPERM, 0, "", updated},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(file_);
    if (c.exists) Spit(file_, before);
    const ino_t inode = Inode(file_);
    g_calls.clear();
    g_failFsync = c.failFsync;
    g_failRename = c.failRename;
    const std::string two = "2";
    const platform::Status s = WriteString(Path(), "params", "p1", &two, kRecordingCalls);
    g_failFsync = g_failRename = 0;
    EXPECT_EQ(s.code(), c.expectedCode) << s.ToString();
    if (c.expectedCode != 0) {
      EXPECT_TRUE(s.context().starts_with(c.expectedIn)) << s.ToString();
      EXPECT_EQ(s.text(), std::strerror(c.expectedCode));
    }
    EXPECT_EQ(fs::exists(file_) ? Slurp(file_) : "", c.after);
    if (c.exists) {
      EXPECT_EQ(Inode(file_), inode);
    }
    for (const std::string& name : Names(dir_)) EXPECT_FALSE(IsTemporary(name)) << name << " left behind";
  }
}

// Runs fn in a child process as the user nobody when this process is root
// (where permission bits are not checked), as itself otherwise. The result
// is fn's, 0-255; 255 when the child could not drop its rights.
int AsUnprivileged(const std::function<int()>& fn) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(255);
    ::_exit(fn() & 0xFF);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return 255;
  return WEXITSTATUS(status);
}

// Hands a path to the user the child of AsUnprivileged runs as.
void GiveAway(const fs::path& p) {
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
  }
}

TEST_F(IniFileTest, AReadOnlyFileInAWritableFolderIsNotReplaced) {
  // As Windows refuses to write a read-only file, even where the folder
  // would take a new one renamed over it.
  const std::string before = "[params]\r\np1=1\r\n";
  Spit(file_, before);
  GiveAway(dir_);
  GiveAway(file_);
  fs::permissions(file_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read, fs::perm_options::replace);
  const ino_t inode = Inode(file_);
  const std::string path = Path();
  const int code = AsUnprivileged([&] {
    const std::string two = "2";
    return WriteString(path, "params", "p1", &two).code();
  });
  EXPECT_EQ(code, EACCES);
  EXPECT_EQ(Slurp(file_), before);
  EXPECT_EQ(Inode(file_), inode);
  EXPECT_EQ(Names(dir_), std::vector<std::string>{"com i dlit.ini"});
}

TEST_F(IniFileTest, ASharedStickyFolderGetsAnotherUsersFileRewrittenInPlace) {
  // /tmp-like: anyone may create files, nobody may rename over another
  // user's. The rename fails, the temporary file goes, the file (writable
  // for all) is rewritten in place.
  if (::geteuid() != 0) GTEST_SKIP() << "needs a file of another user: run as root (the write runs as nobody)";
  Spit(file_, "[params]\r\np1=1\r\n");
  fs::permissions(dir_, fs::perms::all | fs::perms::sticky_bit, fs::perm_options::replace);
  fs::permissions(file_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write |
                             fs::perms::others_read | fs::perms::others_write, fs::perm_options::replace);
  const ino_t inode = Inode(file_);
  const std::string path = Path();
  const int code = AsUnprivileged([&] {
    const std::string two = "2";
    return WriteString(path, "params", "p1", &two).code();
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Slurp(file_), "[params]\r\np1=2\r\n");
  EXPECT_EQ(Inode(file_), inode);
  EXPECT_EQ(Names(dir_), std::vector<std::string>{"com i dlit.ini"}) << "no temporary file left behind";
}

TEST_F(IniFileTest, EachFailedWriteNamesItsCause) {
  struct Case {
    const char* name;
    std::function<bool(const fs::path& folder)> prepare;  // false: cannot be set up here
    int expected;
  };
  const std::string value(256 * 1024, 'x');  // more than the small file system holds
  const Case cases[] = {
      {"read-only folder",
       [](const fs::path& folder) {
         fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec,
                         fs::perm_options::replace);
         return true;
       },
       EACCES},
      {"folder removed", [](const fs::path& folder) { return fs::remove(folder); }, ENOENT},
      {"disk full",
       [](const fs::path& folder) {
         return ::geteuid() == 0 && ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k,mode=0777") == 0;
       },
       ENOSPC},
  };
  GiveAway(dir_);  // the way to the folder is open to the writer
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = dir_ / "files";
    fs::create_directory(folder);
    GiveAway(folder);
    if (!c.prepare(folder)) {
      std::printf("[  SKIPPED ] %s: cannot be set up here (needs root for a mount)\n", c.name);
      continue;
    }
    const std::string path = (folder / "vr.ini").string();
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const int code = AsUnprivileged([&] {
      const platform::Status s = WriteString(path, "znah", "p1", &value);
      const std::string text = s.ToString();
      (void)!::write(pipeFds[1], text.data(), text.size());
      return s.code();
    });
    ::close(pipeFds[1]);
    char buffer[4096];
    const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
    ::close(pipeFds[0]);
    const std::string text(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
    EXPECT_EQ(code, c.expected) << text;
    EXPECT_NE(text.find(std::strerror(c.expected)), std::string::npos) << text;
    EXPECT_NE(text.find(folder.string()), std::string::npos) << "names the path: " << text;
    if (fs::exists(folder)) {
      for (const std::string& name : Names(folder)) ADD_FAILURE() << name << " left behind";
    }
    if (std::string(c.name) == "disk full") ::umount(folder.c_str());
    std::error_code ec;
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(folder, ec);
  }
}

TEST_F(IniFileTest, AHundredThousandSections) {
  std::string content;
  for (int i = 0; i < 100000; ++i) content += "[s" + std::to_string(i) + "]\r\nk=" + std::to_string(i) + "\r\n";
  Spit(file_, content);
  EXPECT_EQ(ReadInt(Path(), "S99999", "k", -1), 99999);
  EXPECT_EQ(ReadInt(Path(), "s50000", "k", -1), 50000);
  const std::string value = "x";
  EXPECT_EQ(WriteString(Path(), "s99999", "j", &value).ToString(), "OK");
  EXPECT_EQ(WriteString(Path(), "new", "k", &value).ToString(), "OK");
  EXPECT_EQ(WriteString(Path(), "s0", "k", nullptr).ToString(), "OK");
  const std::string after = Slurp(file_);
  EXPECT_EQ(after.size(), content.size() - 5 + 5 + 12);
  EXPECT_TRUE(after.starts_with("[s0]\r\n[s1]\r\nk=1\r\n"));
  EXPECT_TRUE(after.ends_with("[s99999]\r\nk=99999\r\nj=x\r\n[new]\r\nk=x\r\n"));
  EXPECT_EQ(ReadInt(Path(), "s0", "k", -1), -1);
  EXPECT_EQ(ReadString(Path(), "s99999", "j", "", 2048), "x");
}

TEST_F(IniFileTest, HostileFilesGiveDefinedResults) {
  std::string junk;
  std::mt19937 rng(7);
  for (int i = 0; i < 1 << 20; ++i) junk += static_cast<char>(rng() % 256);
  Spit(file_, junk);
  const std::string value = "1";
  EXPECT_EQ(WriteString(Path(), "znah", "p1", &value).ToString(), "OK");
  EXPECT_EQ(ReadInt(Path(), "znah", "p1", 7), 1);
  const std::string after = Slurp(file_);
  EXPECT_EQ(after.substr(0, junk.size()), junk);

  // One line of a megabyte without any line end.
  Spit(file_, "[znah]" + std::string(1 << 20, 'p') + "=1");
  EXPECT_EQ(ReadInt(Path(), "znah", "p1", 7), 7);
  EXPECT_EQ(WriteString(Path(), "znah", "p1", &value).ToString(), "OK");
  EXPECT_EQ(ReadInt(Path(), "znah", "p1", 7), 1);
}

}  // namespace
