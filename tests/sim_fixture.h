#pragma once
// A test on the deterministic platform with live links, as after start-up.

#include <gtest/gtest.h>

#include "core/link.h"
#include "platform/sim/sim_platform.h"

class SimTest : public ::testing::Test {
 protected:
  void SetUp() override { core::SetLinksLive(true); }
  platform::sim::SimPlatform sim;
};
