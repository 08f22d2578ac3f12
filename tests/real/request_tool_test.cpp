// modemswitch-request as a program of its own on real folders: what it
// writes into vr.ini, what it refuses, its exit codes and messages, waiting
// for the switching and taking its request back, and tools started together.

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/ini_files.h"
#include "platform/posix/files_folder.h"
#include "tests/utf16_text.h"

#ifndef REQUEST_TOOL_PATH
#error "REQUEST_TOOL_PATH must name the modemswitch-request program (tests/real/CMakeLists.txt sets it)"
#endif

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The file that the tool makes from nothing with its default value 1. Tests also append it to
// other content, since a missing section is added at the end.
const std::string kCleanRequest = "[znah]\r\np1=1\r\n";

// Binary mode keeps \r\n as it is on disk. A file that is missing or cannot be opened gives "", so
// tests that care about the difference also ask fs::exists.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Writes into the existing file if there is one, unlike ReplaceFile, which puts a new file in its
// place.
void WriteFile(const fs::path& p, const std::string& content) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << content;
}

// Written beside and renamed over, as a careful writer (modemswitch
// included) replaces the file.
void ReplaceFile(const fs::path& p, const std::string& content) {
  // The temporary name is vr.ini.writer in the same folder, so the rename stays within one file
  // system and swaps the file in one step: a waiting tool sees the old file or the new one, not a
  // half-written one.
  fs::path tmp = p;
  tmp += ".writer";
  WriteFile(tmp, content);
  fs::rename(tmp, p);
}

// Waits for another process's doing: true as soon as done() holds, false
// when it still does not after the deadline (far beyond what an idle
// machine needs, so that a busy one does not fail the test).
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds deadline = 20s) {
  const auto giveUp = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= giveUp) return false;
    std::this_thread::sleep_for(5ms);
  }
}

struct Result {
  // As the tests below use it: 0 done or lamp on, 2 bad arguments, 3 no such folder, 4 request not
  // written, 5 something could not be read, 6 the wait ended without a switching, 7 lamp off, 8
  // modemswitch not running. It stays -1 until Finish fills it.
  int code = -1;
  std::string out;
  std::string err;
  double seconds = 0;
};

// A started tool; Finish waits for it.
class Tool {
 public:
  // Starts the program and returns at once, so a test can change files while it runs. Output goes
  // to files and not to pipes, so the tool cannot block on a full pipe while the test sleeps.
  Tool(const std::vector<std::string>& args, const std::vector<std::string>& env = {"LANG=C"},
       bool asNobody = false, const std::string& cwd = "") {
    // Several tools can run at the same time in one test process, so the process id alone would
    // not keep their output files apart.
    static int counter = 0;
    const std::string base = fs::temp_directory_path() / ("request-tool-out-" + std::to_string(::getpid()) + "-" +
                                                          std::to_string(++counter));
    outPath_ = base + ".out";
    errPath_ = base + ".err";
    std::vector<std::string> argv;
    // setpriv changes the user and then executes the tool in the same process, so pid_ and the
    // exit code are still the tool's own.
    if (asNobody) argv = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
    argv.push_back(REQUEST_TOOL_PATH);
    argv.insert(argv.end(), args.begin(), args.end());
    // Taken before the fork, so the measured time includes the start of the process and cannot be
    // shorter than the tool's own wait.
    started_ = std::chrono::steady_clock::now();
    pid_ = ::fork();
    if (pid_ == 0) {
      // Opened before setpriv changes the user: the tool running as nobody writes through the
      // inherited descriptors and needs no rights on the files.
      int out = ::open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int err = ::open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(out, 1);
      ::dup2(err, 2);
      // 126 here and 127 after a failed execvp lie outside the codes the tests expect from the
      // tool, so a start that failed is not taken for an answer.
      if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
      ::clearenv();
      // The environment was cleared first, so the tester's own language and folders do not reach
      // the tool. putenv keeps the pointer and makes no copy; env outlives the exec, so the
      // strings stay valid. PATH is set afterwards because execvp needs it to find setpriv.
      for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
      ::setenv("PATH", "/usr/sbin:/usr/bin:/sbin:/bin", 1);
      std::vector<char*> cargv;
      // The pointers lead into argv's strings, so argv must not change after this. execvp finds
      // the end of the list by the null pointer.
      for (std::string& a : argv) cargv.push_back(a.data());
      cargv.push_back(nullptr);
      ::execvp(cargv[0], cargv.data());
      ::_exit(127);
    }
  }

  // What it has printed on standard output so far.
  std::string Out() const { return ReadFile(outPath_); }
  // Whether it has ended (it is then reaped by Finish).
  bool Ended() {
    if (ended_) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
    ended_ = true;
    status_ = status;
    return true;
  }

  Result Finish() {
    Result r;
    int status = status_;
    if (!ended_) ::waitpid(pid_, &status, 0);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = ReadFile(outPath_);
    r.err = ReadFile(errPath_);
    ::unlink(outPath_.c_str());
    ::unlink(errPath_.c_str());
    return r;
  }

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
  int status_ = 0;
  std::string outPath_;
  std::string errPath_;
  std::chrono::steady_clock::time_point started_;
};

// The tool has said this on standard output: it says "Request written"
// once it has written and taken note of the file, so what a test does to
// the file afterwards comes after the tool's write.
bool Said(const Tool& tool, const std::string& words) { return tool.Out().find(words) != std::string::npos; }

Result RunTool(const std::vector<std::string>& args, const std::vector<std::string>& env = {"LANG=C"},
               bool asNobody = false) {
  return Tool(args, env, asNobody).Finish();
}

// Running as root ignores permission bits; the permission cases then run
// the tool as the user nobody.
bool NeedNobody() { return ::geteuid() == 0; }
// Both are needed: the user must exist for --reuid=nobody, and setpriv must be found to switch to
// it.
bool CanRunAsNobody() { return ::getpwnam("nobody") != nullptr && ::system("command -v setpriv >/dev/null") == 0; }

class RequestToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep the folders apart when tests of this program run
    // side by side in several processes.
    dir_ = fs::temp_directory_path() / ("request-tool-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // Reachable for the user nobody in the permission cases.
    fs::permissions(dir_, fs::perms::all);
    file_ = dir_ / "vr.ini";
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::vector<std::string> Args(std::vector<std::string> more = {}) const {
    // The folder goes in front so that the case's own arguments stay last. With {"--value"} the
    // option really has nothing after it; in the other order it could take "--folder" as its
    // value.
    more.insert(more.begin(), {"--folder", dir_.string()});
    return more;
  }
  // Files other than vr.ini left in the folder (temporary files, locks).
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().filename() != "vr.ini") names.push_back(e.path().filename().string());
    return names;
  }

  fs::path dir_;
  fs::path file_;
};

TEST_F(RequestToolTest, WritesTheRequestKeepingEveryOtherByte) {
  struct Case {
    const char* name;
    // Tells a missing file from an empty one, since before is "" in both cases.
    bool exists;
    std::string before;
    std::vector<std::string> args;
    std::string after;
  };
  // What is kept and what is not shows in the negative value: " P1 = -4" becomes " P1=1", with the
  // indent and the key's spelling kept and the spaces around the equals sign gone. With x=1, a
  // blank line and [b], the new key goes right after x=1, above the blank line, and the p1=9 of
  // [b] is not touched.
  const Case cases[] = {
      {"no file: made with section and key", false, "", {}, kCleanRequest},
      {"empty file", true, "", {}, kCleanRequest},
      {"other sections and comments kept, section added at the end", true,
       "; written by hand\r\n[params]\r\np1=6\r\n\r\n[other]\r\n  k = v ; not a comment\r\n",
       {},
       "; written by hand\r\n[params]\r\np1=6\r\n\r\n[other]\r\n  k = v ; not a comment\r\n[znah]\r\np1=1\r\n"},
      {"last line without a line end", true, "[a]\r\nk=v", {}, "[a]\r\nk=v\r\n[znah]\r\np1=1\r\n"},
      {"empty section", true, "[znah]\r\n", {"--value", "3"}, "[znah]\r\np1=3\r\n"},
      {"key after the section's keys, next section untouched", true, "[znah]\r\nx=1\r\n\r\n[b]\r\np1=9\r\n", {},
       "[znah]\r\nx=1\r\np1=1\r\n\r\n[b]\r\np1=9\r\n"},
      {"section name in another case", true, "[ZNAH]\r\n; note\r\n", {}, "[ZNAH]\r\np1=1\r\n; note\r\n"},
      {"a taken-back request (0) is replaced in place", true, "[x]\r\n[znah]\r\np1=0\r\ny=2\r\n",
       {"--value", "5"}, "[x]\r\n[znah]\r\np1=5\r\ny=2\r\n"},
      {"a value that requests nothing is replaced", true, "[znah]\r\np1=abc\r\n", {}, kCleanRequest},
      {"a negative value is replaced", true, "[znah]\r\n P1 = -4\r\n", {}, "[znah]\r\n P1=1\r\n"},
      {"--value= form and leading zeros", true, "", {"--value=007"}, "[znah]\r\np1=7\r\n"},
      {"largest value", true, "", {"--value", "2147483647"}, "[znah]\r\np1=2147483647\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one path, so what the last case wrote has to go before one that starts
    // without a file.
    fs::remove(file_);
    if (c.exists) WriteFile(file_, c.before);
    Result r = RunTool(Args(c.args));
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(ReadFile(file_), c.after);
    EXPECT_NE(r.out.find("Request written"), std::string::npos) << r.out;
    EXPECT_TRUE(Leftovers().empty());
  }
}

// A p1 above 0 counts as pending, whoever wrote it. Spaces around it, bare \n line ends and
// trailing letters do not change that: 12abc is pending, while abc in the test above requests
// nothing and is replaced.
TEST_F(RequestToolTest, APendingRequestIsNotDoubled) {
  const std::string pending[] = {"[znah]\r\np1=1\r\n", "[znah]\r\np1=5\r\n", "[a]\r\n[znah]\r\n  p1 = 2 \r\n[b]\r\n",
                                 "[znah]\np1=12abc\n"};
  for (const std::string& before : pending) {
    // Tried without a value and with 3: a different value does not overwrite the pending one
    // either, and the file keeps its bytes.
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"--value", "3"}}) {
      SCOPED_TRACE(before);
      WriteFile(file_, before);
      Result r = RunTool(Args(args));
      EXPECT_EQ(r.code, 0) << r.err;
      EXPECT_EQ(ReadFile(file_), before);
      EXPECT_NE(r.out.find("already pending"), std::string::npos) << r.out;
    }
  }
}

TEST_F(RequestToolTest, BadArgumentsAreRefusedAndWriteNothing) {
  // Some cases sit just past a limit: 2147483648 is one above the largest value and 86401 one
  // above the longest wait, both of which other tests show to be taken. Verbs are case-sensitive,
  // so ON is refused, and status takes neither --wait nor --value.
  const std::vector<std::vector<std::string>> cases = {
      {"--value", "0"},     {"--value", "-1"},    {"--value", "abc"},       {"--value", "1.5"},
      {"--value", ""},      {"--value", "+1"},    {"--value", " 1"},        {"--value", "1 "},
      {"--value", "2147483648"}, {"--value", "99999999999999999999"},    {"--value=0"},
      {"--value"},          {"--value", "1", "--value", "2"},
      {"--wait", "0"},      {"--wait", "-1"},     {"--wait", "abc"},        {"--wait", "1e3"},
      {"--wait", "86401"},  {"--wait", ""},       {"--wait", "0.0001"},     {"--wait", "."},
      {"--wait"},           {"--folder"},         {"--folder="},            {"--frobnicate"},
      {"extra"},            {"-v"},
      {"on", "off"},        {"status", "status"}, {"status", "--wait", "1"}, {"status", "--value", "2"},
      {"--wait", "2,5,1"},  {"--wait", "2.5s"},   {"ON"},
  };
  for (const auto& args : cases) {
    std::string shown;
    // The brackets make empty arguments and spaces visible in a failure: {"--value", " 1"} is
    // shown as "[--value] [ 1] ".
    for (const std::string& a : args) shown += "[" + a + "] ";
    SCOPED_TRACE(shown);
    Result r = RunTool(Args(args));
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("modemswitch-request --help"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
    // No case creates the file, so a file found here was written by a refused call.
    EXPECT_FALSE(fs::exists(file_));
  }
  // The reason is named in the message.
  EXPECT_NE(RunTool(Args({"--value", "0"})).err.find("0 or less would request nothing"), std::string::npos);
  EXPECT_NE(RunTool(Args({"--frobnicate"})).err.find("unknown option \"--frobnicate\""), std::string::npos);
}

TEST_F(RequestToolTest, HelpVersionAndWhere) {
  Result help = RunTool({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("--wait SECONDS"), std::string::npos);
  EXPECT_NE(help.out.find("Exit codes"), std::string::npos);
  // --value 0 alone ends with 2, so help has to be answered before the values are judged.
  EXPECT_EQ(RunTool({"--value", "0", "--help"}).code, 0) << "help wins";
  Result version = RunTool({"--version"});
  EXPECT_EQ(version.code, 0);
  // rfind from position 0 can match at the very start and nowhere else, so this is a test for the
  // beginning of the text; what follows the name is left open.
  EXPECT_EQ(version.out.rfind("modemswitch-request ", 0), 0u) << version.out;

  // The portable build's folder is the tool's own, next to modemswitch;
  // the packaged build's is the user's configuration folder.
  const std::string folder =
      platform::posix::BuiltFilesLayout() == platform::posix::FilesLayout::NextToProgram
          ? fs::path(REQUEST_TOOL_PATH).parent_path().string() + "/"
          : platform::posix::FilesFolder();
  // The tool starts with a cleared environment, so these two variables are handed on; otherwise it
  // could work out another folder than FilesFolder() does in this process. A variable that is
  // unset here arrives empty, which the folder rule treats like an unset one.
  Result where = RunTool({"--where"}, {"LANG=C", "HOME=" + std::string(std::getenv("HOME") ? std::getenv("HOME") : ""),
                                       "XDG_CONFIG_HOME=" + std::string(std::getenv("XDG_CONFIG_HOME")
                                                                            ? std::getenv("XDG_CONFIG_HOME")
                                                                            : "")});
  EXPECT_EQ(where.code, 0);
  EXPECT_EQ(where.out, folder + "\n" + folder + "vr.ini\n");
  Result given = RunTool(Args({"--where"}));
  EXPECT_EQ(given.out, dir_.string() + "/\n" + dir_.string() + "/vr.ini\n");
  EXPECT_FALSE(fs::exists(file_)) << "--where writes nothing";
}

TEST_F(RequestToolTest, FolderAndFileProblemsHaveTheirMessageAndCode) {
  struct Case {
    const char* name;
    const char* lang;
    int code;
    const char* message;
  };
  // A missing folder, in both languages.
  const Case missing[] = {{"English", "LANG=C", 3, "No such folder: "},
                          {"English by default", "LANG=", 3, "No such folder: "},
                          {"Russian", "LANG=ru_RU.UTF-8", 3, "Папки нет: "},
                          {"LC_ALL wins", "LC_ALL=ru_RU.UTF-8", 3, "Папки нет: "}};
  // lang is a whole NAME=value string and, apart from PATH, the tool's entire environment.
  for (const Case& c : missing) {
    SCOPED_TRACE(c.name);
    Result r = RunTool({"--folder", (dir_ / "nope").string()}, {c.lang});
    EXPECT_EQ(r.code, c.code);
    EXPECT_NE(r.err.find(std::string(c.message) + (dir_ / "nope").string() + "/"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "nope"));
  }
  WriteFile(dir_ / "plain", "x");
  Result notFolder = RunTool({"--folder", (dir_ / "plain").string()});
  EXPECT_EQ(notFolder.code, 3);
  EXPECT_NE(notFolder.err.find("Not a folder"), std::string::npos) << notFolder.err;

  // A folder named vr.ini stands where the file should be. The tool's folder itself is fine, so
  // the answer is 5 and not 3.
  fs::create_directory(file_);
  Result dirAsFile = RunTool(Args());
  EXPECT_EQ(dirAsFile.code, 5);
  EXPECT_NE(dirAsFile.err.find("cannot be read"), std::string::npos) << dirAsFile.err;
  fs::remove(file_);

  const bool nobody = NeedNobody();
  // The cases above do not depend on permission bits and have run by now; the skip leaves out just
  // the ones below.
  if (nobody && !CanRunAsNobody()) GTEST_SKIP() << "root without setpriv or the user nobody";
  // A folder that takes no new file.
  fs::path ro = dir_ / "ro";
  fs::create_directory(ro);
  // Mode 0555 lets the tool enter and list the folder, so the refusal comes from writing and not
  // from reaching it.
  fs::permissions(ro, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec |
                          fs::perms::others_read | fs::perms::others_exec);
  Result readOnly = RunTool({"--folder", ro.string()}, {"LANG=C"}, nobody);
  EXPECT_EQ(readOnly.code, 4);
  EXPECT_NE(readOnly.err.find("The folder cannot be written: " + ro.string() + "/"), std::string::npos)
      << readOnly.err;
  EXPECT_FALSE(fs::exists(ro / "vr.ini"));
  Result readOnlyRu = RunTool({"--folder", ro.string()}, {"LANG=ru_RU.UTF-8"}, nobody);
  EXPECT_EQ(readOnlyRu.code, 4);
  EXPECT_NE(readOnlyRu.err.find("В папку нельзя записать"), std::string::npos) << readOnlyRu.err;

  // A request file that cannot be read: left alone.
  WriteFile(file_, "[params]\r\np1=3\r\n");
  // Nothing but the owner's write bit is left, so neither the owner nor nobody can read the file.
  // A tool that took the failed read for an empty file would lose the [params] section.
  fs::permissions(file_, fs::perms::owner_write);
  Result unreadable = RunTool(Args(), {"LANG=C"}, nobody);
  EXPECT_EQ(unreadable.code, 5);
  EXPECT_NE(unreadable.err.find("The request file cannot be read: " + file_.string()), std::string::npos)
      << unreadable.err;
  // The test must be able to read the file again, or ReadFile would give "" and the comparison
  // would say nothing about what the tool did.
  fs::permissions(file_, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(ReadFile(file_), "[params]\r\np1=3\r\n");

  // A file that can be read but not written, in a folder that takes no new
  // file.
  fs::permissions(file_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::copy_file(file_, ro / "vr.ini");
  fs::permissions(ro, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec |
                          fs::perms::others_read | fs::perms::others_exec);
  Result readOnlyFile = RunTool({"--folder", ro.string()}, {"LANG=C"}, nobody);
  // Reading works in this case, so the code is 4 for a failed write, not 5.
  EXPECT_EQ(readOnlyFile.code, 4) << readOnlyFile.err;
  EXPECT_EQ(ReadFile(ro / "vr.ini"), "[params]\r\np1=3\r\n");
}

// What modemswitch does after the switching that a request caused.
void DeleteKey(const fs::path& file) {
  const platform::Status deleted = platform::ini::WriteString(file.string(), "znah", "p1", nullptr);
  EXPECT_TRUE(deleted.ok()) << deleted.ToString();
}

TEST_F(RequestToolTest, WaitReportsTheSwitchingOnceTheKeyIsDeleted) {
  WriteFile(file_, "; mine\r\n");
  Tool tool(Args({"--wait", "10"}));
  ASSERT_TRUE(WaitFor([&] { return Said(tool, "Request written"); }));
  EXPECT_EQ(ReadFile(file_), "; mine\r\n" + kCleanRequest);
  DeleteKey(file_);
  Result r = tool.Finish();
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_LT(r.seconds, 8.0) << "seen before the end of the wait";
  EXPECT_NE(r.out.find("The switching happened"), std::string::npos) << r.out;
  EXPECT_EQ(ReadFile(file_), "; mine\r\n[znah]\r\n");

  // A pending request of someone else's is waited for just the same.
  WriteFile(file_, "[znah]\r\np1=4\r\n");
  Tool joiner(Args({"--wait", "10"}));
  // Deleted whether the joiner has looked yet or not: a request found
  // pending and one found gone both end in "The switching happened" only
  // if the joiner saw it pending first, so wait for its first words.
  ASSERT_TRUE(WaitFor([&] { return Said(joiner, "already pending"); }));
  DeleteKey(file_);
  Result j = joiner.Finish();
  EXPECT_EQ(j.code, 0) << j.err;
  EXPECT_NE(j.out.find("already pending"), std::string::npos) << j.out;
  EXPECT_NE(j.out.find("The switching happened"), std::string::npos) << j.out;
}

TEST_F(RequestToolTest, TimeOutTakesBackOnlyItsOwnRequest) {
  // Nobody answers: the tool's own request is taken back.
  WriteFile(file_, "[params]\r\np1=6\r\n");
  Result own = RunTool(Args({"--wait", "1"}));
  EXPECT_EQ(own.code, 6);
  EXPECT_GE(own.seconds, 1.0);
  EXPECT_LT(own.seconds, 3.0);
  EXPECT_NE(own.err.find("modemswitch did not answer within 1 s"), std::string::npos) << own.err;
  EXPECT_NE(own.err.find("taken back (p1=0)"), std::string::npos) << own.err;
  EXPECT_EQ(ReadFile(file_), "[params]\r\np1=6\r\n[znah]\r\np1=0\r\n");
  EXPECT_EQ(platform::ini::ReadInt(file_.string(), "znah", "p1", 0), 0) << "no request left behind";

  // A request that was pending before the tool came stays.
  WriteFile(file_, "[znah]\r\np1=3\r\n");
  Result foreign = RunTool(Args({"--wait", "0.5"}));
  EXPECT_EQ(foreign.code, 6);
  EXPECT_NE(foreign.err.find("Another program wrote the request"), std::string::npos) << foreign.err;
  EXPECT_EQ(ReadFile(file_), "[znah]\r\np1=3\r\n");

  // The file rewritten by someone else while the tool waits: its request
  // may be another's now, so it stays.
  fs::remove(file_);
  Tool changed(Args({"--wait", "3"}));
  ASSERT_TRUE(WaitFor([&] { return Said(changed, "Request written"); }));
  ASSERT_EQ(ReadFile(file_), kCleanRequest);
  ReplaceFile(file_, "; another writer\r\n" + kCleanRequest);
  Result c = changed.Finish();
  EXPECT_EQ(c.code, 6);
  EXPECT_NE(c.err.find("was changed after the request was written"), std::string::npos) << c.err;
  EXPECT_EQ(ReadFile(file_), "; another writer\r\n" + kCleanRequest);

  // Consumed and written anew with the very same bytes between two looks:
  // still another's request.
  fs::remove(file_);
  Tool again(Args({"--wait", "3"}));
  ASSERT_TRUE(WaitFor([&] { return Said(again, "Request written"); }));
  ReplaceFile(file_, kCleanRequest);
  Result a = again.Finish();
  EXPECT_EQ(a.code, 6);
  EXPECT_EQ(ReadFile(file_), kCleanRequest);
}

TEST_F(RequestToolTest, AToolWaitingOnAWithdrawnRequestDoesNotReportASwitching) {
  // The writer gives up first and takes its request back; the tool that
  // joined it learns that no switching came, at once.
  Tool writer(Args({"--wait", "1"}));
  ASSERT_TRUE(WaitFor([&] { return Said(writer, "Request written"); }));
  Tool joiner(Args({"--wait", "10"}));
  Result w = writer.Finish();
  Result j = joiner.Finish();
  EXPECT_EQ(w.code, 6);
  EXPECT_NE(w.out.find("Request written"), std::string::npos) << w.out;
  EXPECT_EQ(j.code, 6) << j.out << j.err;
  EXPECT_NE(j.out.find("already pending"), std::string::npos) << j.out;
  EXPECT_NE(j.err.find("taken back before any switching"), std::string::npos) << j.err;
  EXPECT_LT(j.seconds, 8.0) << "seen at once, not at the end of its own wait";
  EXPECT_EQ(platform::ini::ReadInt(file_.string(), "znah", "p1", 0), 0);
}

TEST_F(RequestToolTest, ToolsStartedTogetherLeaveOneRequest) {
  const std::string others = "; settings of a neighbour\r\n[other]\r\nk=v\r\n";
  // A race need not show in a single try, hence the repeats. Even rounds start without a file and
  // odd ones with a neighbour's section, so both making the file and adding to it are tried by
  // tools running at once.
  for (int round = 0; round < 15; ++round) {
    SCOPED_TRACE(round);
    const bool withContent = round % 2 == 1;
    fs::remove(file_);
    if (withContent) WriteFile(file_, others);
    std::vector<Tool> tools;
    // Tool has no destructor, so the copies made while the vector grows neither wait for the
    // running processes nor end them.
    for (int i = 0; i < 8; ++i) tools.emplace_back(Args());
    int written = 0, pending = 0;
    for (Tool& t : tools) {
      Result r = t.Finish();
      EXPECT_EQ(r.code, 0) << r.err;
      // The comparison adds 1 or 0. Which of the eight wins is open, so the sums are checked: one
      // writes and the other seven find its request pending.
      written += r.out.find("Request written") != std::string::npos;
      pending += r.out.find("already pending") != std::string::npos;
    }
    EXPECT_EQ(written, 1);
    EXPECT_EQ(pending, 7);
    EXPECT_EQ(ReadFile(file_), (withContent ? others : std::string()) + kCleanRequest);
    EXPECT_TRUE(Leftovers().empty());
  }
}

// A file system without locks: no tool gets the folder's lock, so none
// writes (two tools could otherwise both find no request and both write
// one), and each says why.
TEST_F(RequestToolTest, WithoutLocksNoToolWrites) {
#ifndef NO_FLOCK_PRELOAD
  GTEST_SKIP() << "built without the preloaded flock()";
#else
  // The sanitizers' runtime wants to come first; the preload is harmless.
  const std::vector<std::string> env = {"LANG=C", "LD_PRELOAD=" NO_FLOCK_PRELOAD,
                                        "ASAN_OPTIONS=verify_asan_link_order=0"};
  std::vector<Tool> tools;
  for (int i = 0; i < 4; ++i) tools.emplace_back(Args(), env);
  for (Tool& t : tools) {
    Result r = t.Finish();
    EXPECT_EQ(r.code, 4) << r.out << r.err;
    EXPECT_NE(r.err.find("cannot be locked against other copies of modemswitch-request"), std::string::npos)
        << r.err;
  }
  EXPECT_FALSE(fs::exists(file_)) << ReadFile(file_);
#endif
}

// A request file whose fstat() fails is unreadable for that cause, not
// "not a file": the user is told what the system said.
TEST_F(RequestToolTest, AFailingLookAtTheFileNamesItsCause) {
#ifndef FAILING_FSTAT_PRELOAD
  GTEST_SKIP() << "built without the preloaded fstat()";
#else
  WriteFile(file_, "[znah]\r\n");
  for (const char* lang : {"LANG=C", "LANG=ru_RU.UTF-8"}) {
    SCOPED_TRACE(lang);
    Result r = RunTool(Args(), {lang, "LD_PRELOAD=" FAILING_FSTAT_PRELOAD, "ASAN_OPTIONS=verify_asan_link_order=0"});
    EXPECT_EQ(r.code, 5) << r.out << r.err;
    EXPECT_EQ(r.err, std::string(lang) == "LANG=C"
                         ? "The request file cannot be read: " + file_.string() +
                               " (Input/output error). The request was not written.\n"
                         : "Файл запроса нельзя прочитать: " + file_.string() +
                               " (ошибка ввода-вывода). Запрос не записан.\n");
    EXPECT_EQ(ReadFile(file_), "[znah]\r\n");
  }
#endif
}

// A lock that another program keeps: the tool tries without blocking and
// gives up after its own wait, saying so, instead of hanging.
TEST_F(RequestToolTest, ALockHeldForGoodIsGivenUpOn) {
  const int fd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  Tool tool(Args());
  const bool ended = WaitFor([&] { return tool.Ended(); }, 30s);
  ::close(fd);  // lets a hanging tool go, so that Finish returns
  Result r = tool.Finish();
  EXPECT_TRUE(ended) << "the tool hangs on the lock";
  EXPECT_EQ(r.code, 4) << r.err;
  EXPECT_NE(r.err.find("Another program has held the lock on the folder"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(file_));
}

// A request file in UTF-16LE (as Windows' own profile functions keep a file
// that starts with the byte order mark) stays UTF-16LE.
TEST_F(RequestToolTest, Utf16RequestFileIsWrittenBackAsUtf16) {
  using utf16_text::U16;
  WriteFile(file_, U16("[params]\r\np1=6\r\n"));
  Result r = RunTool(Args());
  EXPECT_EQ(r.code, 0) << r.err;
  // The expected text goes through the same helper as the input, so an added section in
  // single-byte text would show as a difference.
  EXPECT_EQ(ReadFile(file_), U16("[params]\r\np1=6\r\n[znah]\r\np1=1\r\n"));
  // The second run has to find the request in the UTF-16 text, so reading is covered as well as
  // writing.
  Result again = RunTool(Args());
  EXPECT_NE(again.out.find("already pending"), std::string::npos) << again.out;
}

}  // namespace

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// modemswitch's state file as modemswitch keeps it: "lamp=on|off" and the
// time of the change, held with an open file description write lock while
// it runs.
class StateFile {
 public:
  StateFile(const fs::path& folder, bool on, bool held) {
    fd_ = ::open((folder / "lamp-state.txt").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (held) {
      struct flock hold {};
      hold.l_type = F_WRLCK;
      hold.l_whence = SEEK_SET;
      EXPECT_EQ(::fcntl(fd_, F_OFD_SETLK, &hold), 0) << std::strerror(errno);
    }
    Show(on);
  }
  ~StateFile() { ::close(fd_); }
  void Show(bool on) {
    const std::string text = std::string("lamp=") + (on ? "on" : "off") + "\nsince=2026-12-16T18:30:05+03:00\n";
    EXPECT_EQ(::pwrite(fd_, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
    EXPECT_EQ(::ftruncate(fd_, static_cast<off_t>(text.size())), 0);
  }

 private:
  int fd_ = -1;
};

// Adds nothing to the fixture; it gives the tests below a suite name of their own.
class RequestToolFoldersTest : public RequestToolTest {};

// Each failure reaches the user as a sentence that names its cause, with
// its own exit code, and leaves the folder as it was.
TEST_F(RequestToolFoldersTest, EachFailureNamesItsCause) {
  const bool nobody = NeedNobody();
  if (nobody && !CanRunAsNobody()) GTEST_SKIP() << "root without setpriv or the user nobody";
  const auto rx = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec |
                  fs::perms::others_read | fs::perms::others_exec;
  fs::path readOnly = dir_ / "read-only";
  fs::create_directory(readOnly);
  fs::permissions(readOnly, rx);
  fs::path closed = dir_ / "closed";  // may not be entered
  fs::create_directories(closed / "inner");
  // The inner folder is open to everybody, so a refusal there comes from the closed folder above
  // it.
  fs::permissions(closed / "inner", fs::perms::all);
  fs::permissions(closed, fs::perms::owner_all);
  fs::path loop = dir_ / "loop";
  // The link points to itself, so following it ends with the system's error for too many links and
  // not with a missing folder.
  fs::create_symlink(loop, loop);
  fs::path unlisted = dir_ / "unlisted";  // may be entered, not listed
  fs::create_directory(unlisted);
  // Mode 0733: group and others may enter and write but not read. The lock needs the folder opened
  // for reading, so it fails even though a file could be made there, and the tool must then refuse
  // to write.
  fs::permissions(unlisted, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec |
                                fs::perms::group_write | fs::perms::others_write);
  struct Case {
    const char* name;
    fs::path folder;
    std::vector<std::string> args;
    const char* lang;
    int code;
    std::string message;
  };
  // A request that fails ends with 4 and says that it was not written. The same closed folder
  // asked for status gives 5 without that sentence, as there was no request.
  const Case cases[] = {
      {"read-only folder", readOnly, {}, "LANG=C", 4,
       "The folder cannot be written: " + readOnly.string() + "/ (Permission denied). The request was not written.\n"},
      {"read-only folder", readOnly, {}, "LANG=ru_RU.UTF-8", 4,
       "В папку нельзя записать: " + readOnly.string() + "/ (нет прав доступа). Запрос не записан.\n"},
      {"a folder that may not be entered is no missing folder", closed, {}, "LANG=C", 4,
       "The folder " + closed.string() + "/ cannot be reached: Permission denied. The request was not written.\n"},
      {"a folder inside one that may not be entered", closed / "inner", {}, "LANG=ru_RU.UTF-8", 4,
       "Папка " + (closed / "inner").string() + "/ недоступна: нет прав доступа. Запрос не записан.\n"},
      {"status on a folder that may not be entered", closed, {"status"}, "LANG=C", 5,
       "The folder " + closed.string() + "/ cannot be reached: Permission denied.\n"},
      {"a folder that is a loop of links", loop, {}, "LANG=C", 4,
       "The folder " + loop.string() + "/ cannot be reached: Too many levels of symbolic links. The request was "
       "not written.\n"},
      {"a folder that cannot be listed cannot be locked", unlisted, {}, "LANG=C", 4,
       "The folder " + unlisted.string() + "/ cannot be locked against other copies of modemswitch-request: "
       "Permission denied. Without it the request could be written twice, so it was not written.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ", " + c.lang);
    std::vector<std::string> args = c.args;
    // The folder comes last here, so status stands in front of the option; the calls through Args
    // put the verb after it, and both orders have to work.
    args.insert(args.end(), {"--folder", c.folder.string()});
    Result r = RunTool(args, {c.lang}, nobody);
    EXPECT_EQ(r.code, c.code);
    // Compared as a whole, so a second message or a missing line end would show too.
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(r.out, "");
  }
  // Without this, a process that may not enter the folder could not look inside it for the check
  // below, nor could TearDown empty it.
  fs::permissions(closed, fs::perms::all);
  EXPECT_FALSE(fs::exists(readOnly / "vr.ini"));
  EXPECT_FALSE(fs::exists(closed / "vr.ini"));
  EXPECT_FALSE(fs::exists(unlisted / "vr.ini"));
}

// A full disk, made with a small tmpfs where this process may mount one.
TEST_F(RequestToolFoldersTest, AFullDiskIsNamed) {
  fs::path disk = dir_ / "disk";
  fs::create_directory(disk);
  // 16k is room for four blocks of 4096 bytes, so the disk fills at once. Mounting needs rights
  // that an ordinary user seldom has, hence the skip.
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=16k,mode=0777") != 0)
    GTEST_SKIP() << "no tmpfs can be mounted here: " << std::strerror(errno);
  // The destructor runs however the test ends and before TearDown, so the folder is no longer a
  // mount point when it is removed. MNT_DETACH takes the mount away even if something on it is
  // still open.
  struct Unmount {
    fs::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{disk};
  WriteFile(disk / "vr.ini", "[a]\r\nk=v\r\n");
  {
    // Fill the rest.
    std::ofstream fill(disk / "fill", std::ios::binary);
    const std::string block(4096, 'x');
    // The flush sends each block to the disk, so a full disk puts the stream into a failed state
    // and ends the loop. 64 blocks are 256 KiB, far more than fits.
    for (int i = 0; i < 64 && fill; ++i) fill << block << std::flush;
  }
  for (const char* lang : {"LANG=C", "LANG=ru_RU.UTF-8"}) {
    SCOPED_TRACE(lang);
    Result r = RunTool({"--folder", disk.string()}, {lang});
    EXPECT_EQ(r.code, 4);
    EXPECT_NE(r.err.find(std::string(lang) == "LANG=C" ? "(No space left on device)" : "(на диске нет места)"),
              std::string::npos)
        << r.err;
    // A tool that emptied vr.ini before writing would lose these lines here, as there is no room
    // to write them again.
    EXPECT_EQ(ReadFile(disk / "vr.ini"), "[a]\r\nk=v\r\n") << "the old file is kept";
  }
}

TEST_F(RequestToolFoldersTest, TheFolderRemovedDuringTheWait) {
  fs::path sub = dir_ / "sub";
  fs::create_directory(sub);
  Tool tool({"--folder", sub.string(), "--wait", "20"});
  // The tool has written its request, so it waits now.
  ASSERT_TRUE(WaitFor([&] { return Said(tool, "Request written"); }));
  fs::remove_all(sub);
  Result r = tool.Finish();
  EXPECT_EQ(r.code, 6);
  EXPECT_NE(r.err.find("taken back before any switching (the file was removed"), std::string::npos) << r.err;
  EXPECT_LT(r.seconds, 15.0) << "seen at once, not at the end of the wait";
  EXPECT_FALSE(fs::exists(sub)) << "the tool makes no folder";
}

// Waiting: the whole asked time, fractions included; the longest time the
// help allows is taken; another program's empty p1 is a withdrawal.
TEST_F(RequestToolFoldersTest, WaitingTimesAndWithdrawals) {
  Result fraction = RunTool(Args({"--wait", "2.5"}));
  EXPECT_EQ(fraction.code, 6) << fraction.err;
  EXPECT_GE(fraction.seconds, 2.5);
  EXPECT_NE(fraction.err.find("within 2.5 s"), std::string::npos) << fraction.err;

  Result comma = RunTool(Args({"--wait", "0,6"}), {"LANG=ru_RU.UTF-8"});
  EXPECT_EQ(comma.code, 6) << comma.err;
  EXPECT_GE(comma.seconds, 0.6);
  EXPECT_NE(comma.err.find("за 0,6 с"), std::string::npos) << comma.err;

  struct Case {
    const char* name;
    std::string wait;
    std::string written;  // by another program while the tool waits
  };
  const Case cases[] = {
      {"the longest wait, withdrawn with 0", "86400", "[znah]\r\np1=0\r\n"},
      {"p1= (empty) is a withdrawal, not a switching", "20", "[znah]\r\np1=\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(file_);
    Tool tool(Args({"--wait", c.wait}));
    ASSERT_TRUE(WaitFor([&] { return Said(tool, "Request written"); }));
    ReplaceFile(file_, c.written);
    Result r = tool.Finish();
    EXPECT_EQ(r.code, 6) << r.out << r.err;
    EXPECT_NE(r.err.find("taken back before any switching"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(file_), c.written);
  }
}

// A tool whose wait ends takes its request back only under the folder's
// lock: while another tool holds it, nothing is written.
TEST_F(RequestToolFoldersTest, TheTakeBackWaitsForTheLock) {
  Tool tool(Args({"--wait", "1"}));
  ASSERT_TRUE(WaitFor([&] { return Said(tool, "Request written"); }));
  ASSERT_EQ(ReadFile(file_), kCleanRequest);
  const int fd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  // The tool's second is over, and it still runs: it waits for the lock.
  // (A tool that the machine starved until now is only waited for longer.)
  ASSERT_FALSE(WaitFor([&] { return tool.Ended(); }, 1600ms)) << "it ended without the lock";
  EXPECT_EQ(ReadFile(file_), kCleanRequest) << "written without the lock";
  ::close(fd);
  Result r = tool.Finish();
  EXPECT_EQ(r.code, 6);
  EXPECT_GE(r.seconds, 1.6);
  EXPECT_EQ(ReadFile(file_), "[znah]\r\np1=0\r\n");
}

TEST_F(RequestToolFoldersTest, WhereGivesAnAbsoluteFolder) {
  fs::create_directory(dir_ / "sub");
  // The relative name is resolved against the folder given as the tool's current directory. The
  // child alone changes to it, so the test stays where it was.
  Result r = Tool({"--folder", "sub", "--where"}, {"LANG=C"}, false, dir_.string()).Finish();
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, dir_.string() + "/sub/\n" + dir_.string() + "/sub/vr.ini\n");
  Result request = Tool({"--folder", "sub"}, {"LANG=C"}, false, dir_.string()).Finish();
  EXPECT_EQ(request.code, 0) << request.err;
  // The message of a real request names the absolute path too, not the relative one from the
  // command line.
  EXPECT_NE(request.out.find(dir_.string() + "/sub/vr.ini"), std::string::npos) << request.out;
}

// on, off and status against a state file held as modemswitch holds it.
TEST_F(RequestToolFoldersTest, VerbsReadTheHeldStateFile) {
  {
    SCOPED_TRACE("no state file: never started here");
    Result r = RunTool(Args({"status"}));
    EXPECT_EQ(r.code, 8);
    EXPECT_EQ(r.out, "not running\n");
    EXPECT_EQ(RunTool(Args({"on"})).code, 8);
    EXPECT_FALSE(fs::exists(file_)) << "no request left to fire at the next start";
  }
  {
    StateFile state(dir_, false, true);
    Result status = RunTool(Args({"status"}), {"LANG=ru_RU.UTF-8"});
    EXPECT_EQ(status.code, 7);
    EXPECT_EQ(status.out, "off\n");

    Result off = RunTool(Args({"off"}));
    EXPECT_EQ(off.code, 0);
    EXPECT_EQ(off.out, "The lamp is already off; no request needed.\n");
    EXPECT_FALSE(fs::exists(file_)) << "off while off writes nothing";

    Result first = RunTool(Args({"on"}));
    Result second = RunTool(Args({"on"}));
    EXPECT_EQ(first.code, 0) << first.err;
    EXPECT_EQ(second.code, 0) << second.err;
    EXPECT_NE(first.out.find("Request written"), std::string::npos) << first.out;
    EXPECT_NE(second.out.find("A pending request (p1=1) will switch the lamp on"), std::string::npos) << second.out;
    EXPECT_EQ(ReadFile(file_), kCleanRequest) << "on twice: one request";

    // modemswitch switches: the lamp on, the key deleted.
    state.Show(true);
    DeleteKey(file_);
    Result again = RunTool(Args({"on"}));
    EXPECT_EQ(again.code, 0);
    EXPECT_EQ(ReadFile(file_), "[znah]\r\n") << "on while on writes nothing";
    Result on = RunTool(Args({"status"}));
    EXPECT_EQ(on.code, 0);
    EXPECT_EQ(on.out, "on\n");

    // off --wait: done when the state file shows off.
    Tool waiting(Args({"off", "--wait", "20"}));
    ASSERT_TRUE(WaitFor([&] { return Said(waiting, "Request written"); }));
    EXPECT_EQ(ReadFile(file_), kCleanRequest);
    state.Show(false);
    DeleteKey(file_);
    Result w = waiting.Finish();
    EXPECT_EQ(w.code, 0) << w.err;
    EXPECT_NE(w.out.find("The lamp is off."), std::string::npos) << w.out;
    EXPECT_LT(w.seconds, 15.0) << "seen before the end of the wait";
  }
  {
    SCOPED_TRACE("the file left behind by a killed modemswitch: held by nobody");
    StateFile left(dir_, true, false);
    Result r = RunTool(Args({"status"}));
    EXPECT_EQ(r.code, 8);
    EXPECT_EQ(r.out, "not running\n");
  }
}

}  // namespace
