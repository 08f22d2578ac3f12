/*
 * Fires Reboot through links and compares the steps that the simulated platform recorded. Each run
 * must switch the shutdown privilege on, request the restart and switch the privilege off, in that
 * order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reboottimer/system_restart.h"
#include "tests/sim_fixture.h"

class SystemRestartTest : public SimTest {
 protected:
  std::vector<std::string> Steps() const {
    std::vector<std::string> r;
    for (const auto& s : sim.restart.steps) r.push_back(s.what);
    return r;
  }
};

TEST_F(SystemRestartTest, EachRebootEnablesRequestsAndDisablesAgain) {
  reboottimer::SystemRestart restart({.Force = false});
  sim.restart.privilegeGranted = false;  // refused: the request is made anyway
  // Neither the null, the String nor the link's number 9 changes what Reboot does, so the two runs
  // leave equal steps.
  core::FireLinkNull(core::To<&reboottimer::SystemRestart::Reboot>(restart));
  core::FireLink(core::To<&reboottimer::SystemRestart::Reboot>(restart, 9), core::Value::String("ignored"));
  const std::vector<std::string> once = {"SeShutdownPrivilege on", "restart 2", "SeShutdownPrivilege off"};
  std::vector<std::string> twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(Steps(), twice);
}

TEST_F(SystemRestartTest, ForceAddsTheForceFlag) {
  reboottimer::SystemRestart restart({.Force = true});
  core::FireLinkNull(core::To<&reboottimer::SystemRestart::Reboot>(restart));
  // Index 1 is the request between the two privilege steps; 6 is the unforced 2 with bit 4 added.
  EXPECT_EQ(Steps()[1], "restart 6");
}
