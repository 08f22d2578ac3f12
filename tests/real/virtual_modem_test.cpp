// The modem stand-in as a program: started next to a stand-in executable,
// driven through the real serial port code, followed through its output.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/posix/posix_serial.h"

namespace {

namespace fs = std::filesystem;
using platform::CommTimeouts;
using platform::posix::PosixSerialPorts;

#ifdef VIRTUAL_MODEM_PATH
const char kTool[] = VIRTUAL_MODEM_PATH;
#else
const char kTool[] = "";
#endif

// A run of the tool with its standard output (and errors) on a pipe.
class ToolRun {
 public:
  explicit ToolRun(const std::vector<std::string>& args) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::dup2(out[1], 2);
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(kTool));
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(kTool, argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    out_ = out[0];
  }
  ~ToolRun() {
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
  }

  // The next output line containing text, or "" when none comes within
  // a generous wait (or the output ends).
  std::string WaitFor(const std::string& text) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      std::size_t nl;
      while ((nl = pending_.find('\n')) != std::string::npos) {
        std::string line = pending_.substr(0, nl);
        pending_.erase(0, nl + 1);
        all_ += line + "\n";
        if (line.find(text) != std::string::npos) return line;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return "";
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return "";
      char buffer[512];
      ssize_t n = ::read(out_, buffer, sizeof buffer);
      if (n <= 0) return "";
      pending_.append(buffer, static_cast<std::size_t>(n));
    }
  }

  // Waits for the exit; the exit status, or -1.
  int Exit() {
    int status = 0;
    for (int i = 0; i < 2000; ++i) {
      pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      ::usleep(10000);
    }
    return -1;
  }

  pid_t pid() const { return pid_; }
  const std::string& seen() const { return all_; }

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  int out_ = -1;
  std::string pending_;
  std::string all_;
};

class VirtualModem : public ::testing::Test {
 protected:
  void SetUp() override {
    if (kTool[0] == '\0') GTEST_SKIP() << "built without the virtual-modem tool";
    char pattern[] = "/tmp/virtualmodem-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = std::string(pattern) + "/";
    std::ofstream(folder_ + "modemswitch") << "stand-in";
  }
  void TearDown() override {
    std::error_code ec;
    if (!folder_.empty()) fs::remove_all(folder_, ec);
  }

  std::string folder_;
};

TEST_F(VirtualModem, AnswersTheProgramAcrossReopensAndCleansUp) {
  fs::create_directory(folder_ + "ports");
  fs::create_symlink("/nonexistent/pts", folder_ + "ports/com6");  // left by a killed run
  const std::string link = folder_ + "ports/com6";

  ToolRun tool({"--port", "6", "--program", folder_ + "modemswitch", "--log", folder_ + "modem.log", "--once-for",
                "120"});
  ASSERT_NE(tool.WaitFor("COM6 is "), "") << tool.seen();
  EXPECT_NE(fs::read_symlink(link).string(), "/nonexistent/pts") << "the stale link is replaced";

  PosixSerialPorts ports(folder_);
  auto send = [&](const std::string& command) {
    auto port = ports.Open("\\\\.\\Com6");
    ASSERT_TRUE(port) << ports.LastError().ToString();
    ASSERT_TRUE(port->GetState());
    ASSERT_TRUE(port->BuildState("baud=2400 parity=N data=8 stop=1 octs=off"));
    ASSERT_TRUE(port->SetState());
    ASSERT_TRUE(port->SetTimeouts(CommTimeouts{1, 1, 1, 1, 1}));
    std::uint32_t written = 0;
    ASSERT_TRUE(port->Write(command, written));
    EXPECT_EQ(written, command.size());
  };  // the port is closed again here, as the program does after each switching

  send("ATH1\r");
  std::string on = tool.WaitFor("off-hook: lamp ON");
  EXPECT_NE(on.find("\"ATH1\""), std::string::npos) << tool.seen();
  EXPECT_NE(on.find(" ms"), std::string::npos) << "time stamped: " << on;

  send("ATH\r");
  EXPECT_NE(tool.WaitFor("\"ATH\"  on-hook: lamp OFF"), "") << tool.seen();
  send("ATH1\r");
  EXPECT_NE(tool.WaitFor("\"ATH1\"  off-hook: lamp ON"), "") << "still there after two closes\n" << tool.seen();

  ASSERT_EQ(::kill(tool.pid(), SIGTERM), 0);
  EXPECT_EQ(tool.Exit(), 0);
  EXPECT_FALSE(fs::exists(fs::symlink_status(link))) << "the link goes with the modem";

  std::ifstream in(folder_ + "modem.log");
  std::string log((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(log.find("\"ATH1\"  off-hook: lamp ON"), std::string::npos) << log;
  EXPECT_NE(log.find("\"ATH\"  on-hook: lamp OFF"), std::string::npos) << log;
}

TEST_F(VirtualModem, RefusesBadUseWithoutLeavingALink) {
  std::ofstream(folder_ + "ports") << "a file where the folder would go";
  struct Case {
    std::vector<std::string> args;
  } cases[] = {
      {{"--port", "0", "--program", folder_}},
      {{"--port", "-3", "--program", folder_}},
      {{"--port", "six", "--program", folder_}},
      {{"--port", "99999999999999999999", "--program", folder_}},
      {{"--port", "6"}},
      {{"--port", "6", "--program", folder_ + "missing/modemswitch"}},
      {{"--port", "6", "--program", folder_, "--once-for", "0"}},
      {{"--port", "6", "--program", folder_, "--bogus", "1"}},
      {{"--port", "6", "--program"}},
      {{"--port", "6", "--program", folder_}},  // ports/ is a file
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    ToolRun tool(c.args);
    EXPECT_NE(tool.Exit(), 0);
  }
  fs::remove(folder_ + "ports");
  fs::create_directory(folder_ + "ports");
  std::ofstream(folder_ + "ports/com6") << "someone's file";
  ToolRun tool({"--port", "6", "--program", folder_});
  EXPECT_NE(tool.Exit(), 0) << "a file that is not a link is left alone";
  std::ifstream in(folder_ + "ports/com6");
  std::string kept((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(kept, "someone's file");
}

TEST_F(VirtualModem, OnceForEndsTheRunByItself) {
  ToolRun tool({"--port", "9", "--program", folder_, "--once-for", "0.3"});
  ASSERT_NE(tool.WaitFor("COM9 is "), "") << tool.seen();
  EXPECT_EQ(tool.Exit(), 0);
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder_ + "ports/com9")));
}

}  // namespace
