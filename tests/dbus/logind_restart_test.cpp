// The restart service against a logind mock on a private bus (LogindRestart
// tests) and against a private bus where nobody answers for logind
// (NoLogind tests, run with with-private-bus.sh --no-logind).

#include "platform/posix/logind_restart.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/dbus/private_bus.h"

namespace {

using platform::posix::LogindRestart;
using Calls = std::vector<std::string>;

constexpr const char* kPrivilege = "SeShutdownPrivilege";

// Everything the service writes to stdout and stderr while it runs.
class OutputCapture {
 public:
  OutputCapture() {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
  }
  std::string Take() { return testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr(); }
};

// One probe for the whole run: a probe connection closing at the end of one
// test could still be on the bus's books when the next test counts.
dbustest::BusProbe& Probe() {
  static auto* probe = new dbustest::BusProbe;
  return *probe;
}

// One request as the restart element makes it: privilege on, request,
// privilege off. The two privilege results, in order.
std::vector<bool> RequestOnce(LogindRestart& restart, unsigned flags) {
  std::vector<bool> results;
  results.push_back(restart.SetPrivilegeState(kPrivilege, true));
  restart.RequestRestart(flags);
  results.push_back(restart.SetPrivilegeState(kPrivilege, false));
  return results;
}

class LogindRestartTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(probe.Connected());
    ASSERT_TRUE(probe.LogindOwned()) << "needs the logind mock: run with-private-bus.sh without --no-logind";
    probe.ClearMockCalls();
    ASSERT_EQ(probe.MockCalls(), Calls{});
    baseline = probe.ConnectionCount();
    ASSERT_GT(baseline, 0);
  }

  dbustest::BusProbe& probe = Probe();
  int baseline = 0;
};

TEST_F(LogindRestartTest, OneRequestMakesOneRebootCallOnTheConnectionThatOnOpened) {
  LogindRestart restart;
  OutputCapture output;
  ASSERT_TRUE(restart.SetPrivilegeState(kPrivilege, true));
  EXPECT_EQ(probe.ConnectionCount(), baseline + 1) << "'on' opens the connection the request uses";
  restart.RequestRestart(2);
  EXPECT_EQ(probe.ConnectionCount(), baseline + 1) << "the request needs no connection of its own";
  EXPECT_TRUE(restart.SetPrivilegeState(kPrivilege, false));
  EXPECT_EQ(output.Take(), "");

  EXPECT_EQ(probe.MockCalls(), Calls{"Reboot(false)"});
  EXPECT_EQ(probe.AwaitConnectionCount(baseline), baseline) << "'off' leaves nothing open";
}

TEST_F(LogindRestartTest, EveryRequestMakesItsOwnCall) {
  LogindRestart restart;
  OutputCapture output;
  EXPECT_EQ(RequestOnce(restart, 2), (std::vector<bool>{true, true}));
  EXPECT_EQ(RequestOnce(restart, 2), (std::vector<bool>{true, true}));
  EXPECT_EQ(output.Take(), "");

  EXPECT_EQ(probe.MockCalls(), (Calls{"Reboot(false)", "Reboot(false)"}));
  EXPECT_EQ(probe.AwaitConnectionCount(baseline), baseline);
}

TEST_F(LogindRestartTest, OnlyTheRebootFlagAsksAndForceChangesNothing) {
  struct Case {
    unsigned flags;
    Calls expected;
  };
  const Case cases[] = {
      {2, {"Reboot(false)"}},     // EWX_REBOOT
      {6, {"Reboot(false)"}},     // EWX_REBOOT | EWX_FORCE: logind has no "force"
      {0x12, {"Reboot(false)"}},  // EWX_REBOOT | EWX_FORCEIFHUNG
      {0, {}},                    // log off
      {1, {}},                    // shut down
      {4, {}},                    // force alone
      {8, {}},                    // power off
  };
  LogindRestart restart;
  for (const Case& c : cases) {
    SCOPED_TRACE("flags " + std::to_string(c.flags));
    probe.ClearMockCalls();
    OutputCapture output;
    EXPECT_EQ(RequestOnce(restart, c.flags), (std::vector<bool>{true, true}));
    EXPECT_EQ(output.Take(), "");
    EXPECT_EQ(probe.MockCalls(), c.expected);
  }
  EXPECT_EQ(probe.AwaitConnectionCount(baseline), baseline);
}

TEST_F(LogindRestartTest, RequestWithoutOnStillAsksAndLeavesNothingOpen) {
  LogindRestart restart;
  OutputCapture output;
  restart.RequestRestart(2);
  EXPECT_EQ(output.Take(), "");
  EXPECT_EQ(probe.MockCalls(), Calls{"Reboot(false)"});
  EXPECT_EQ(probe.AwaitConnectionCount(baseline), baseline);
}

TEST_F(LogindRestartTest, UnknownPrivilegeIsRefusedAndOpensNothing) {
  LogindRestart restart;
  EXPECT_FALSE(restart.SetPrivilegeState("SeBackupPrivilege", true));
  EXPECT_FALSE(restart.SetPrivilegeState("", true));
  EXPECT_EQ(probe.ConnectionCount(), baseline);
  // "on" twice keeps the one connection; one "off" closes it.
  EXPECT_TRUE(restart.SetPrivilegeState(kPrivilege, true));
  EXPECT_TRUE(restart.SetPrivilegeState(kPrivilege, true));
  EXPECT_EQ(probe.ConnectionCount(), baseline + 1);
  EXPECT_TRUE(restart.SetPrivilegeState(kPrivilege, false));
  EXPECT_TRUE(restart.SetPrivilegeState(kPrivilege, false));
  EXPECT_EQ(probe.AwaitConnectionCount(baseline), baseline);
  EXPECT_EQ(probe.MockCalls(), Calls{});
}

TEST_F(LogindRestartTest, DestroyingTheServiceClosesAConnectionLeftOn) {
  {
    LogindRestart restart;
    ASSERT_TRUE(restart.SetPrivilegeState(kPrivilege, true));
    EXPECT_EQ(probe.ConnectionCount(), baseline + 1);
  }
  EXPECT_EQ(probe.AwaitConnectionCount(baseline), baseline);
}

// ---- nobody owns org.freedesktop.login1 ----------------------------------

class NoLogindTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(probe.Connected());
    ASSERT_FALSE(probe.LogindOwned()) << "needs a bus without logind: run with-private-bus.sh --no-logind";
    baseline = probe.ConnectionCount();
  }

  dbustest::BusProbe& probe = Probe();
  int baseline = 0;
};

TEST_F(NoLogindTest, RequestsGetAnErrorThatIsDropped) {
  LogindRestart restart;
  OutputCapture output;
  // The bus is there, so "on" works; the bus answers the request itself.
  EXPECT_EQ(RequestOnce(restart, 2), (std::vector<bool>{true, true}));
  EXPECT_EQ(RequestOnce(restart, 6), (std::vector<bool>{true, true}));
  restart.RequestRestart(2);
  EXPECT_EQ(output.Take(), "");
  EXPECT_EQ(probe.AwaitConnectionCount(baseline), baseline);
}

// Points DBUS_SYSTEM_BUS_ADDRESS elsewhere for one scope.
class AddressOverride {
 public:
  explicit AddressOverride(const std::string& address) {
    if (const char* old = getenv("DBUS_SYSTEM_BUS_ADDRESS")) saved_ = old;
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
  }
  ~AddressOverride() {
    if (saved_)
      setenv("DBUS_SYSTEM_BUS_ADDRESS", saved_->c_str(), 1);
    else
      unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  }

 private:
  std::optional<std::string> saved_;
};

TEST_F(NoLogindTest, WithoutABusOnFailsAndTheRequestIsDropped) {
  // A socket path next to the private bus's that nobody listens on.
  const std::string gone = std::string(getenv("MODEMSWITCH_PRIVATE_BUS")) + ".gone";
  LogindRestart restart;
  OutputCapture output;
  {
    AddressOverride address("unix:path=" + gone);
    EXPECT_EQ(RequestOnce(restart, 2), (std::vector<bool>{false, true}));
    restart.RequestRestart(2);
  }
  EXPECT_EQ(output.Take(), "");
}

// ---- the guard against the machine's bus -----------------------------------

TEST(PrivateBusGuard, AcceptsOnlyTheHarnessSocket) {
  const char* socket = getenv("MODEMSWITCH_PRIVATE_BUS");
  const std::string address = std::string("unix:path=") + socket;
  EXPECT_EQ(dbustest::PrivateBusProblem(address.c_str(), socket), "");

  const std::string gone = std::string(socket) + ".gone";
  const std::string goneAddress = "unix:path=" + gone;
  const std::string withGuid = address + ",guid=0";
  struct Refused {
    const char* address;
    const char* marker;
  };
  const Refused refused[] = {
      {nullptr, socket},
      {"", socket},
      {address.c_str(), nullptr},
      {address.c_str(), ""},
      {"unix:path=/run/dbus/system_bus_socket", socket},
      {withGuid.c_str(), socket},
      {"unix:path=/run/dbus/system_bus_socket", "/run/dbus/system_bus_socket"},
      {"unix:path=/var/run/dbus/system_bus_socket", "/var/run/dbus/system_bus_socket"},
      {goneAddress.c_str(), gone.c_str()},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(std::string(r.address ? r.address : "(unset)") + " / " + (r.marker ? r.marker : "(unset)"));
    EXPECT_NE(dbustest::PrivateBusProblem(r.address, r.marker), "");
  }
}

}  // namespace
