// modemswitch-request as a program of its own on real folders: what it
// writes into vr.ini, what it refuses, its exit codes and messages, waiting
// for the switching and taking its request back, and tools started together.

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/posix/ini_files.h"
#include "platform/posix/files_folder.h"

#ifndef REQUEST_TOOL_PATH
#error "REQUEST_TOOL_PATH must name the modemswitch-request program (tests/real/CMakeLists.txt sets it)"
#endif

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kCleanRequest = "[znah]\r\np1=1\r\n";

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const fs::path& p, const std::string& content) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << content;
}

// Written beside and renamed over, as a careful writer (modemswitch
// included) replaces the file.
void ReplaceFile(const fs::path& p, const std::string& content) {
  fs::path tmp = p;
  tmp += ".writer";
  WriteFile(tmp, content);
  fs::rename(tmp, p);
}

struct Result {
  int code = -1;
  std::string out;
  std::string err;
  double seconds = 0;
};

// A started tool; Finish waits for it.
class Tool {
 public:
  Tool(const std::vector<std::string>& args, const std::vector<std::string>& env = {"LANG=C"},
       bool asNobody = false) {
    static int counter = 0;
    const std::string base = fs::temp_directory_path() / ("request-tool-out-" + std::to_string(::getpid()) + "-" +
                                                          std::to_string(++counter));
    outPath_ = base + ".out";
    errPath_ = base + ".err";
    std::vector<std::string> argv;
    if (asNobody) argv = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
    argv.push_back(REQUEST_TOOL_PATH);
    argv.insert(argv.end(), args.begin(), args.end());
    started_ = std::chrono::steady_clock::now();
    pid_ = ::fork();
    if (pid_ == 0) {
      int out = ::open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int err = ::open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(out, 1);
      ::dup2(err, 2);
      ::clearenv();
      for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
      ::setenv("PATH", "/usr/sbin:/usr/bin:/sbin:/bin", 1);
      std::vector<char*> cargv;
      for (std::string& a : argv) cargv.push_back(a.data());
      cargv.push_back(nullptr);
      ::execvp(cargv[0], cargv.data());
      ::_exit(127);
    }
  }

  Result Finish() {
    Result r;
    int status = 0;
    ::waitpid(pid_, &status, 0);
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
  std::string outPath_;
  std::string errPath_;
  std::chrono::steady_clock::time_point started_;
};

Result RunTool(const std::vector<std::string>& args, const std::vector<std::string>& env = {"LANG=C"},
               bool asNobody = false) {
  return Tool(args, env, asNobody).Finish();
}

// Running as root ignores permission bits; the permission cases then run
// the tool as the user nobody.
bool NeedNobody() { return ::geteuid() == 0; }
bool CanRunAsNobody() { return ::getpwnam("nobody") != nullptr && ::system("command -v setpriv >/dev/null") == 0; }

class RequestToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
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
    bool exists;
    std::string before;
    std::vector<std::string> args;
    std::string after;
  };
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
    fs::remove(file_);
    if (c.exists) WriteFile(file_, c.before);
    Result r = RunTool(Args(c.args));
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(ReadFile(file_), c.after);
    EXPECT_NE(r.out.find("Request written"), std::string::npos) << r.out;
    EXPECT_TRUE(Leftovers().empty());
  }
}

TEST_F(RequestToolTest, APendingRequestIsNotDoubled) {
  const std::string pending[] = {"[znah]\r\np1=1\r\n", "[znah]\r\np1=5\r\n", "[a]\r\n[znah]\r\n  p1 = 2 \r\n[b]\r\n",
                                 "[znah]\np1=12abc\n"};
  for (const std::string& before : pending) {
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
  const std::vector<std::vector<std::string>> cases = {
      {"--value", "0"},     {"--value", "-1"},    {"--value", "abc"},       {"--value", "1.5"},
      {"--value", ""},      {"--value", "+1"},    {"--value", " 1"},        {"--value", "1 "},
      {"--value", "2147483648"}, {"--value", "99999999999999999999"},    {"--value=0"},
      {"--value"},          {"--value", "1", "--value", "2"},
      {"--wait", "0"},      {"--wait", "-1"},     {"--wait", "abc"},        {"--wait", "1e3"},
      {"--wait", "86401"},  {"--wait", ""},       {"--wait", "0.0001"},     {"--wait", "."},
      {"--wait"},           {"--folder"},         {"--folder="},            {"--frobnicate"},
      {"extra"},            {"-v"},
  };
  for (const auto& args : cases) {
    std::string shown;
    for (const std::string& a : args) shown += "[" + a + "] ";
    SCOPED_TRACE(shown);
    Result r = RunTool(Args(args));
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("modemswitch-request --help"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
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
  EXPECT_EQ(RunTool({"--value", "0", "--help"}).code, 0) << "help wins";
  Result version = RunTool({"--version"});
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out.rfind("modemswitch-request ", 0), 0u) << version.out;

  // The portable build's folder is the tool's own, next to modemswitch;
  // the packaged build's is the user's configuration folder.
  const std::string folder =
      platform::posix::BuiltFilesLayout() == platform::posix::FilesLayout::NextToProgram
          ? fs::path(REQUEST_TOOL_PATH).parent_path().string() + "/"
          : platform::posix::FilesFolder();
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

  fs::create_directory(file_);
  Result dirAsFile = RunTool(Args());
  EXPECT_EQ(dirAsFile.code, 5);
  EXPECT_NE(dirAsFile.err.find("cannot be read"), std::string::npos) << dirAsFile.err;
  fs::remove(file_);

  const bool nobody = NeedNobody();
  if (nobody && !CanRunAsNobody()) GTEST_SKIP() << "root without setpriv or the user nobody";
  // A folder that takes no new file.
  fs::path ro = dir_ / "ro";
  fs::create_directory(ro);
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
  fs::permissions(file_, fs::perms::owner_write);
  Result unreadable = RunTool(Args(), {"LANG=C"}, nobody);
  EXPECT_EQ(unreadable.code, 5);
  EXPECT_NE(unreadable.err.find("The request file cannot be read: " + file_.string()), std::string::npos)
      << unreadable.err;
  fs::permissions(file_, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(ReadFile(file_), "[params]\r\np1=3\r\n");

  // A file that can be read but not written, in a folder that takes no new
  // file.
  fs::permissions(file_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::copy_file(file_, ro / "vr.ini");
  fs::permissions(ro, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec |
                          fs::perms::others_read | fs::perms::others_exec);
  Result readOnlyFile = RunTool({"--folder", ro.string()}, {"LANG=C"}, nobody);
  EXPECT_EQ(readOnlyFile.code, 4) << readOnlyFile.err;
  EXPECT_EQ(ReadFile(ro / "vr.ini"), "[params]\r\np1=3\r\n");
}

// What modemswitch does after the switching that a request caused.
void DeleteKeyAfter(const fs::path& file, std::chrono::milliseconds delay) {
  std::this_thread::sleep_for(delay);
  platform::ini::WriteString(file.string(), "znah", "p1", nullptr);
}

TEST_F(RequestToolTest, WaitReportsTheSwitchingOnceTheKeyIsDeleted) {
  WriteFile(file_, "; mine\r\n");
  Tool tool(Args({"--wait", "5"}));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(ReadFile(file_), "; mine\r\n" + kCleanRequest);
  DeleteKeyAfter(file_, 200ms);
  Result r = tool.Finish();
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_LT(r.seconds, 2.0);
  EXPECT_NE(r.out.find("The switching happened"), std::string::npos) << r.out;
  EXPECT_EQ(ReadFile(file_), "; mine\r\n[znah]\r\n");

  // A pending request of someone else's is waited for just the same.
  WriteFile(file_, "[znah]\r\np1=4\r\n");
  Tool joiner(Args({"--wait", "5"}));
  DeleteKeyAfter(file_, 500ms);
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
  Tool changed(Args({"--wait", "1.5"}));
  std::this_thread::sleep_for(400ms);
  ASSERT_EQ(ReadFile(file_), kCleanRequest);
  ReplaceFile(file_, "; another writer\r\n" + kCleanRequest);
  Result c = changed.Finish();
  EXPECT_EQ(c.code, 6);
  EXPECT_NE(c.err.find("was changed after the request was written"), std::string::npos) << c.err;
  EXPECT_EQ(ReadFile(file_), "; another writer\r\n" + kCleanRequest);

  // Consumed and written anew with the very same bytes between two looks:
  // still another's request.
  fs::remove(file_);
  Tool again(Args({"--wait", "1.5"}));
  std::this_thread::sleep_for(400ms);
  ReplaceFile(file_, kCleanRequest);
  Result a = again.Finish();
  EXPECT_EQ(a.code, 6);
  EXPECT_EQ(ReadFile(file_), kCleanRequest);
}

TEST_F(RequestToolTest, AToolWaitingOnAWithdrawnRequestDoesNotReportASwitching) {
  // The writer gives up first and takes its request back; the tool that
  // joined it learns that no switching came, at once.
  Tool writer(Args({"--wait", "1"}));
  std::this_thread::sleep_for(300ms);
  Tool joiner(Args({"--wait", "10"}));
  Result w = writer.Finish();
  Result j = joiner.Finish();
  EXPECT_EQ(w.code, 6);
  EXPECT_NE(w.out.find("Request written"), std::string::npos) << w.out;
  EXPECT_EQ(j.code, 6) << j.out << j.err;
  EXPECT_NE(j.out.find("already pending"), std::string::npos) << j.out;
  EXPECT_NE(j.err.find("taken back before any switching"), std::string::npos) << j.err;
  EXPECT_LT(j.seconds, 3.0);
  EXPECT_EQ(platform::ini::ReadInt(file_.string(), "znah", "p1", 0), 0);
}

TEST_F(RequestToolTest, ToolsStartedTogetherLeaveOneRequest) {
  const std::string others = "; settings of a neighbour\r\n[other]\r\nk=v\r\n";
  for (int round = 0; round < 15; ++round) {
    SCOPED_TRACE(round);
    const bool withContent = round % 2 == 1;
    fs::remove(file_);
    if (withContent) WriteFile(file_, others);
    std::vector<Tool> tools;
    for (int i = 0; i < 8; ++i) tools.emplace_back(Args());
    int written = 0, pending = 0;
    for (Tool& t : tools) {
      Result r = t.Finish();
      EXPECT_EQ(r.code, 0) << r.err;
      written += r.out.find("Request written") != std::string::npos;
      pending += r.out.find("already pending") != std::string::npos;
    }
    EXPECT_EQ(written, 1);
    EXPECT_EQ(pending, 7);
    EXPECT_EQ(ReadFile(file_), (withContent ? others : std::string()) + kCleanRequest);
    EXPECT_TRUE(Leftovers().empty());
  }
}

// A request file in UTF-16LE (as Windows' own profile functions keep a file
// that starts with the byte order mark) stays UTF-16LE.
TEST_F(RequestToolTest, Utf16RequestFileIsWrittenBackAsUtf16) {
  auto utf16 = [](const std::string& ascii) {
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
      out.push_back(c);
      out.push_back('\0');
    }
    return out;
  };
  WriteFile(file_, utf16("[params]\r\np1=6\r\n"));
  Result r = RunTool(Args());
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadFile(file_), utf16("[params]\r\np1=6\r\n[znah]\r\np1=1\r\n"));
  Result again = RunTool(Args());
  EXPECT_NE(again.out.find("already pending"), std::string::npos) << again.out;
}

}  // namespace
