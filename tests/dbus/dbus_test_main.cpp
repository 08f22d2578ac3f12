// The D-Bus tests run only on the private bus of with-private-bus.sh: they
// ask for restarts, so they refuse to start on any other bus.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "tests/dbus/private_bus.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const std::string problem =
      dbustest::PrivateBusProblem(std::getenv("DBUS_SYSTEM_BUS_ADDRESS"), std::getenv("MODEMSWITCH_PRIVATE_BUS"));
  if (!problem.empty()) {
    std::fprintf(stderr,
                 "dbus_tests: refusing to run: %s.\n"
                 "These tests ask for a restart; run them through tests/dbus/with-private-bus.sh.\n",
                 problem.c_str());
    return 2;
  }
  return RUN_ALL_TESTS();
}
