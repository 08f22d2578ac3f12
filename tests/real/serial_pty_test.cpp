// The termios serial port on a pseudo-terminal: the test holds the master
// side and plays the modem; the slave side is linked as ports/com6 in a
// temporary program folder.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include <gtest/gtest.h>

#include "platform/posix/posix_serial.h"

namespace {

namespace fs = std::filesystem;
using platform::CommTimeouts;
using platform::SerialHandle;
using platform::posix::ControlBlock;
using platform::posix::ParseSettings;
using platform::posix::PosixSerialHandle;
using platform::posix::PosixSerialPorts;

const char kCom6[] = "\\\\.\\Com6";
const char kSettings[] = "baud=2400 parity=N data=8 stop=1 octs=off";
constexpr CommTimeouts kOneMs{1, 1, 1, 1, 1};

class PtyPort : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/serialpty-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = std::string(pattern) + "/";
    fs::create_directory(folder_ + "ports");
    fs::create_directory(folder_ + "dev");
    char name[256] = {};
    ASSERT_EQ(::openpty(&master_, &slave_, name, nullptr, nullptr), 0) << std::strerror(errno);
    device_ = name;
    fs::create_symlink(device_, folder_ + "ports/com6");
    ports_ = std::make_unique<PosixSerialPorts>(folder_, folder_ + "dev/ttyS");
  }
  void TearDown() override {
    ports_.reset();
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }

  // Opens a port and applies the settings and time-outs as the port element
  // does; null when any step fails.
  std::unique_ptr<SerialHandle> OpenConfigured(const std::string& name, const std::string& settings = kSettings,
                                               CommTimeouts timeouts = kOneMs) {
    auto h = ports_->Open(name);
    if (!h) return nullptr;
    if (!h->GetState() || !h->BuildState(settings) || !h->SetState() || !h->SetTimeouts(timeouts)) return nullptr;
    return h;
  }

  // What arrived on the master side: n bytes, or fewer when nothing more
  // comes within a generous wait.
  std::string ReadMaster(std::size_t n) {
    std::string got;
    while (got.size() < n) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 5000) <= 0) break;
      char buffer[256];
      ssize_t r = ::read(master_, buffer, std::min(sizeof buffer, n - got.size()));
      if (r <= 0) break;
      got.append(buffer, static_cast<std::size_t>(r));
    }
    return got;
  }

  bool MasterHasMore() {
    pollfd p{master_, POLLIN, 0};
    return ::poll(&p, 1, 100) > 0 && (p.revents & POLLIN);
  }

  termios SlaveSettings() {
    termios t{};
    EXPECT_EQ(::tcgetattr(slave_, &t), 0);
    return t;
  }

  bool Exclusive() {
    int on = -1;
    EXPECT_EQ(::ioctl(slave_, TIOCGEXCL, &on), 0);
    return on != 0;
  }

  std::string folder_;
  std::string device_;
  int master_ = -1;
  int slave_ = -1;  // the test's own descriptor of the device, for reading its settings
  std::unique_ptr<PosixSerialPorts> ports_;
};

TEST_F(PtyPort, CommandBytesArriveUnchangedWithTheLineSettingsApplied) {
  // Start from settings far from the wanted ones, so that a SetState that
  // does nothing shows.
  termios before = SlaveSettings();
  cfsetospeed(&before, B9600);
  cfsetispeed(&before, B9600);
  before.c_cflag |= CSTOPB | CRTSCTS;
  before.c_lflag |= ICANON | ECHO | ISIG;
  before.c_oflag |= OPOST | ONLCR;
  ASSERT_EQ(::tcsetattr(slave_, TCSANOW, &before), 0);

  auto port = OpenConfigured(kCom6);
  ASSERT_TRUE(port);
  std::uint32_t written = 99;
  ASSERT_TRUE(port->Write("ATH1\r", written));
  EXPECT_EQ(written, 5u);
  EXPECT_EQ(ReadMaster(5), "ATH1\r");
  EXPECT_FALSE(MasterHasMore()) << "nothing is added to the command";

  // Raw output: a line feed is not turned into CR LF, every byte value passes.
  const std::string binary("\n\0\xff\x11\x13", 5);
  ASSERT_TRUE(port->Write(binary, written));
  EXPECT_EQ(written, 5u);
  EXPECT_EQ(ReadMaster(5), binary);

  termios t = SlaveSettings();
  EXPECT_EQ(cfgetospeed(&t), B2400);
  EXPECT_EQ(cfgetispeed(&t), B2400);
  EXPECT_EQ(t.c_cflag & CSIZE, CS8);
  EXPECT_FALSE(t.c_cflag & PARENB);
  EXPECT_FALSE(t.c_cflag & CSTOPB);
  EXPECT_FALSE(t.c_cflag & CRTSCTS);
  EXPECT_TRUE(t.c_cflag & CLOCAL);
  EXPECT_TRUE(t.c_cflag & CREAD);
  EXPECT_FALSE(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN));
  EXPECT_FALSE(t.c_oflag & OPOST);
  EXPECT_FALSE(t.c_iflag & (ICRNL | IXON | ISTRIP));
}

TEST_F(PtyPort, EmptyWriteSucceedsWithNothingSent) {
  auto port = OpenConfigured(kCom6);
  ASSERT_TRUE(port);
  std::uint32_t written = 99;
  EXPECT_TRUE(port->Write("", written));
  EXPECT_EQ(written, 0u);
  EXPECT_FALSE(MasterHasMore());
}

TEST_F(PtyPort, ParityLetters) {
  // A pseudo-terminal always keeps 8 bits and no parity enable, but stores
  // the odd and stick-parity flags; the control block has all of them.
  struct Case {
    const char* letter;
    bool parenb, parodd, cmspar;
  } cases[] = {
      {"N", false, false, false}, {"O", true, true, false}, {"E", true, false, false},
      {"M", true, true, true},    {"S", true, false, true}, {"e", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("parity=") + c.letter);
    auto port = ports_->Open(kCom6);
    ASSERT_TRUE(port);
    auto& h = dynamic_cast<PosixSerialHandle&>(*port);
    ASSERT_TRUE(h.GetState());
    ASSERT_TRUE(h.BuildState(std::string("baud=2400 parity=") + c.letter + " data=8 stop=1 octs=off"));
    const tcflag_t cflag = h.Block().tio.c_cflag;
    EXPECT_EQ(bool(cflag & PARENB), c.parenb);
    EXPECT_EQ(bool(cflag & PARODD), c.parodd);
    EXPECT_EQ(bool(cflag & CMSPAR), c.cmspar);
    ASSERT_TRUE(h.SetState());
    termios t = SlaveSettings();
    EXPECT_EQ(bool(t.c_cflag & PARODD), c.parodd);
    EXPECT_EQ(bool(t.c_cflag & CMSPAR), c.cmspar);
  }
}

TEST(SerialSettings, TextsAsBuildCommDcbTakesThem) {
  struct Case {
    const char* text;
    speed_t speed;
    tcflag_t size;
    bool stopb, crtscts;
  } good[] = {
      {"baud=2400 parity=N data=8 stop=1 octs=off", B2400, CS8, false, false},
      {"BAUD=9600 PARITY=e DATA=7 STOP=2 OCTS=ON", B9600, CS7, true, true},
      {"  stop=1\tbaud=24  ", B2400, CS8, false, false},  // the MODE command's short speeds
      {"baud=96", B9600, CS8, false, false},
      {"baud=115200 data=6", B115200, CS6, false, false},
      {"data=5 stop=1.5", B38400, CS5, true, false},
      {"dtr=on rts=off odsr=off idsr=off xon=off", B38400, CS8, false, false},
      {"baud=1200 baud=4800", B4800, CS8, false, false},  // the last one counts
      {"baud=110", B110, CS8, true, false},
      {"baud=11 stop=1", B110, CS8, false, false},
  };
  for (const Case& c : good) {
    SCOPED_TRACE(c.text);
    ControlBlock b;
    cfsetospeed(&b.tio, B38400);
    cfsetispeed(&b.tio, B38400);
    b.tio.c_cflag |= CS8 | CRTSCTS;
    b.tio.c_iflag |= IXON | IXOFF;
    b.tio.c_lflag |= ICANON | ECHO;
    ASSERT_TRUE(ParseSettings(c.text, b));
    EXPECT_EQ(cfgetospeed(&b.tio), c.speed);
    EXPECT_EQ(cfgetispeed(&b.tio), c.speed);
    EXPECT_EQ(b.tio.c_cflag & CSIZE, c.size);
    EXPECT_EQ(bool(b.tio.c_cflag & CSTOPB), c.stopb);
    EXPECT_EQ(bool(b.tio.c_cflag & CRTSCTS), c.crtscts) << "flow control is off unless named";
    EXPECT_FALSE(b.tio.c_iflag & (IXON | IXOFF));
    EXPECT_FALSE(b.tio.c_lflag & (ICANON | ECHO)) << "raw mode";
    EXPECT_TRUE(b.tio.c_cflag & CLOCAL);
    EXPECT_TRUE(b.tio.c_cflag & CREAD);
  }

  ControlBlock xon;
  ASSERT_TRUE(ParseSettings("xon=on octs=on", xon));
  EXPECT_EQ(xon.tio.c_iflag & (IXON | IXOFF), tcflag_t{IXON | IXOFF});
  EXPECT_TRUE(xon.tio.c_cflag & CRTSCTS);

  const char* bad[] = {
      "", "   ", "baud=2401", "baud=", "baud=-2400", "baud=+2400", "baud=24000000000000000000", "baud=0x960",
      "baud=0", "parity=X", "parity=NN", "parity=", "data=9", "data=4", "data=", "data=08", "stop=3", "stop=1.0",
      "data=8 stop=1.5", "data=5 stop=2", "octs=maybe", "odsr=on", "dtr=hs", "rts=toggle", "speed=2400",
      "baud=2400 junk", "baud=2400,parity=N", "baud 2400", "=2400", "baud==2400",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(std::string("\"") + text + "\"");
    ControlBlock b;
    cfsetospeed(&b.tio, B1200);
    b.tio.c_cflag |= CS7;
    b.tio.c_lflag |= ECHO;
    ControlBlock before = b;
    EXPECT_FALSE(ParseSettings(text, b));
    EXPECT_EQ(std::memcmp(&b.tio, &before.tio, sizeof b.tio), 0) << "a bad text leaves the block alone";
  }
}

TEST_F(PtyPort, BadSettingsTextFailsAndChangesNothing) {
  auto port = ports_->Open(kCom6);
  ASSERT_TRUE(port);
  ASSERT_TRUE(port->GetState());
  ASSERT_TRUE(port->BuildState(kSettings));
  EXPECT_FALSE(port->BuildState("baud=2400 parity=Q data=8 stop=1 octs=off"));
  EXPECT_FALSE(port->BuildState("baud=2401 parity=N data=8 stop=1 octs=off"));
  const platform::Status& why = dynamic_cast<PosixSerialHandle&>(*port).LastError();
  EXPECT_EQ(why.fault(), platform::Status::Fault::BadContent) << "a fault of the text, not of the system: "
                                                              << why.ToString();
  ASSERT_TRUE(port->SetState());
  termios t = SlaveSettings();
  EXPECT_EQ(cfgetospeed(&t), B2400) << "the good text built before the bad ones is applied";
}

TEST_F(PtyPort, PortIsHeldExclusivelyUntilTheHandleIsGone) {
  auto first = ports_->Open(kCom6);
  ASSERT_TRUE(first);
  EXPECT_TRUE(Exclusive());

  EXPECT_FALSE(ports_->Open(kCom6)) << "the same program";
  EXPECT_EQ(ports_->LastError().code(), EBUSY) << ports_->LastError().ToString();
  PosixSerialPorts other(folder_, folder_ + "dev/ttyS");
  EXPECT_FALSE(other.Open("COM6")) << "another instance, another spelling";

  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    PosixSerialPorts inChild(folder_, folder_ + "dev/ttyS");
    ::_exit(inChild.Open(kCom6) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another process is refused";

  // The refused opens did not disturb the holder.
  std::uint32_t written = 0;
  ASSERT_TRUE(first->SetTimeouts(kOneMs));
  EXPECT_TRUE(first->Write("AT\r", written));
  EXPECT_EQ(ReadMaster(3), "AT\r");

  first.reset();
  EXPECT_FALSE(Exclusive()) << "the device is open to everyone again";
  auto again = ports_->Open(kCom6);
  EXPECT_TRUE(again) << ports_->LastError().ToString();
}

TEST_F(PtyPort, VanishedDeviceFailsTheWriteWithinTheBound) {
  auto port = OpenConfigured(kCom6);
  ASSERT_TRUE(port);
  ::close(master_);  // the far side hangs up
  master_ = -1;
  auto pending = std::async(std::launch::async, [&] {
    std::uint32_t written = 99;
    bool ok = port->Write("ATH1\r", written);
    return std::pair{ok, written};
  });
  ASSERT_EQ(pending.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "the write must not hang";
  auto [ok, written] = pending.get();
  EXPECT_FALSE(ok);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(dynamic_cast<PosixSerialHandle&>(*port).LastError().code(), EIO);
  EXPECT_FALSE(port->Write("", written)) << "also an empty write";
}

TEST_F(PtyPort, WriteThatCannotDrainStopsAtTheBoundWithTheCountSoFar) {
  // Nobody reads the master side: the device takes what fits, then stops.
  auto port = OpenConfigured(kCom6, kSettings, CommTimeouts{0, 0, 0, 0, 50});
  ASSERT_TRUE(port);
  const std::string big(4 << 20, 'x');
  auto pending = std::async(std::launch::async, [&] {
    std::uint32_t written = 0;
    bool ok = port->Write(big, written);
    return std::pair{ok, written};
  });
  ASSERT_EQ(pending.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "the write must not hang";
  auto [ok, written] = pending.get();
  EXPECT_TRUE(ok) << "a write that times out still succeeds";
  EXPECT_GT(written, 0u);
  EXPECT_LT(written, big.size());
}

TEST(SerialNames, PortNumberOfDeviceNames) {
  struct Case {
    const char* name;
    int number;
  } cases[] = {
      {"\\\\.\\Com6", 6},          {"\\\\.\\COM6", 6},
      {"\\\\.\\cOm12", 12},        {"COM6", 6},
      {"com1", 1},                 {"\\\\.\\Com2147483647", INT_MAX},
      {"\\\\.\\Com0", 0},          {"\\\\.\\Com-3", 0},
      {"\\\\.\\Com+3", 0},         {"\\\\.\\Com06", 0},
      {"\\\\.\\Com2147483648", 0}, {"\\\\.\\Com99999999999999999999", 0},
      {"\\\\.\\Com", 0},           {"", 0},
      {"\\\\.\\", 0},              {"\\\\.\\Com6x", 0},
      {"\\\\.\\Com 6", 0},         {"COM6 ", 0},
      {"LPT1", 0},                 {"\\\\.\\Com6\\", 0},
      {"\\\\?\\Com6", 0},          {"\\\\.\\\\Com6", 0},
      {"/dev/ttyS0", 0},           {"com6/../../etc/passwd", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(PosixSerialPorts::PortNumber(c.name), c.number) << "\"" << c.name << "\"";
}

TEST_F(PtyPort, NamesAndDevicesThatDoNotOpen) {
  std::ofstream(folder_ + "ports/com7") << "not a device";
  fs::create_symlink(folder_ + "gone", folder_ + "ports/com8");
  fs::create_symlink(device_, folder_ + "dev/ttyS7");  // would be COM 8 without its link
  const char* names[] = {
      "\\\\.\\Com0", "\\\\.\\Com-3", "\\\\.\\Com12", "\\\\.\\Com7", "\\\\.\\Com8", "", "junk", "\\\\.\\Com6x",
      "\\\\.\\Com99999999999999999999",
  };
  for (const char* name : names) {
    EXPECT_FALSE(ports_->Open(name)) << "\"" << name << "\"";
    EXPECT_FALSE(ports_->LastError().ok()) << name;
  }
  EXPECT_FALSE(Exclusive()) << "no refused open left the device locked";
}

TEST_F(PtyPort, WithoutItsOwnLinkComNIsTheSystemPortNMinusOne) {
  fs::create_symlink(device_, folder_ + "dev/ttyS2");
  EXPECT_EQ(ports_->DevicePath(3), folder_ + "dev/ttyS2");
  EXPECT_EQ(ports_->DevicePath(6), folder_ + "ports/com6");
  auto port = OpenConfigured("\\\\.\\Com3");
  ASSERT_TRUE(port) << ports_->LastError().ToString();
  std::uint32_t written = 0;
  ASSERT_TRUE(port->Write("ATH\r", written));
  EXPECT_EQ(ReadMaster(4), "ATH\r");
  EXPECT_EQ(PosixSerialPorts("/x/").DevicePath(1), "/dev/ttyS0");
}

}  // namespace
