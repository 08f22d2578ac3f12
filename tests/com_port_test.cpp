/*
 * Tests ComPort against the simulated serial port of the fixture, which logs calls and can be told
 * to fail. The port is driven through links, as in a scheme: peer supplies the port field when
 * Open pulls it and collects what Sent reports. The tests then compare the call log, the reported
 * counts and the number of live handles.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modemswitch/com_port.h"
#include "tests/sim_fixture.h"

using core::Value;
using modemswitch::ComPort;

namespace {
// Stands at both ends of the port: answer is what PortIn reads, and sent keeps a copy of every
// reported value in order.
struct Port : core::Element {
  Value answer;
  void Answer(Value& v, std::uint16_t) { v = answer; }
  std::vector<Value> sent;
  void Sent(Value& v, std::uint16_t) { sent.push_back(v); }
};
}  // namespace

class ComPortTest : public SimTest {
 protected:
  ComPort port{{.PortIndex = 5, .BaudRate = 2400, .ParityIndex = 0, .TimeoutMs = 1}};
  Port peer;
  // The base set-up runs first, then both links of the port are pointed at peer.
  void SetUp() override {
    SimTest::SetUp();
    port.PortIn = core::To<&Port::Answer>(peer);
    port.Sent = core::To<&Port::Sent>(peer);
  }
  void Open(Value portField) {
    peer.answer = portField;
    core::FireLinkNull(core::To<&ComPort::Open>(port));
  }
  void Send(const std::string& text) { core::FireLink(core::To<&ComPort::Send>(port), Value::String(text)); }
};

TEST_F(ComPortTest, PortNumberFromTheFieldTextGivesTheDeviceName) {
  struct Case {
    Value field;
    const char* device;
  } cases[] = {
      {Value::String("6"), "\\\\.\\Com6"},   {Value::String("12x"), "\\\\.\\Com12"}, {Value::String("-3"), "\\\\.\\Com-3"},
      {Value::String(""), "\\\\.\\Com0"},    {Value::String("abc"), "\\\\.\\Com0"},  {Value::Integer(7), "\\\\.\\Com7"},
      {Value::Break(), "\\\\.\\Com6"},  // no answer: the fallback PortIndex + 1
  };
  // Clearing the log makes events[0] belong to this case. Text is read up to the first character
  // that is no digit, so "12x" gives 12, and text without a number gives 0.
  for (const auto& c : cases) {
    sim.serial.events.clear();
    Open(c.field);
    ASSERT_FALSE(sim.serial.events.empty());
    EXPECT_EQ(sim.serial.events[0].device, c.device) << core::ValueToString(c.field);
  }
}

TEST_F(ComPortTest, OpenAppliesTheLineSettingsAndAllFiveTimeouts) {
  sim.serial.AddPort(6);
  Open(Value::String("6"));
  ASSERT_TRUE(port.IsOpen());
  std::vector<std::string> calls;
  for (const auto& e : sim.serial.events) calls.push_back(e.call + (e.bytes.empty() ? "" : " " + e.bytes));
  EXPECT_EQ(calls, (std::vector<std::string>{"open", "GetState", "BuildState baud=2400 parity=N data=8 stop=1 octs=off",
                                             "SetState", "SetTimeouts 1 1 1 1 1"}));
  EXPECT_EQ(ComPort::LineSettings(9600, 2), "baud=9600 parity=E data=8 stop=1 octs=off");
  // Index 5 has no parity letter, so the field stays empty.
  EXPECT_EQ(ComPort::LineSettings(2400, 5), "baud=2400 parity= data=8 stop=1 octs=off");
}

TEST_F(ComPortTest, RejectedSettingsCloseThePortAgain) {
  sim.serial.AddPort(6);
  // One step fails at a time, since each flag is reset before the next round. The handle count of
  // 0 shows that the handle opened before the failing step was released.
  for (bool* fail : {&sim.serial.failBuildState, &sim.serial.failSetState, &sim.serial.failSetTimeouts}) {
    *fail = true;
    Open(Value::String("6"));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(sim.serial.liveHandles, 0);
    *fail = false;
  }
  Send("ATH1\r");
  EXPECT_TRUE(peer.sent.empty());  // closed: no Sent at all
}

TEST_F(ComPortTest, SendReportsTheCountWrittenOrZero) {
  sim.serial.AddPort(6);
  Open(Value::String("6"));
  Send("ATH1\r");
  Send("");  // a zero-length write
  // Only 3 of the 4 bytes of "ATH\r" get through, so 3 is reported; -1 lifts the limit again.
  sim.serial.cutWritesTo = 3;
  Send("ATH\r");
  sim.serial.cutWritesTo = -1;
  sim.serial.failWrites = true;
  Send("ATH\r");
  ASSERT_EQ(peer.sent.size(), 4u);
  EXPECT_EQ(peer.sent[0].integer, 5);
  EXPECT_EQ(peer.sent[1].integer, 0);
  EXPECT_EQ(peer.sent[2].integer, 3);
  EXPECT_EQ(peer.sent[3].integer, 0);
  // A failed write also reports an Integer 0, not a null value.
  for (const auto& v : peer.sent) EXPECT_EQ(v.kind, core::ValueKind::Integer);
  auto writes = sim.serial.Writes();
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes[0].bytes, "ATH1\r");
}

TEST_F(ComPortTest, ReopenClosesTheOldHandleFirstAndCloseIsIdempotent) {
  sim.serial.AddPort(6);
  Open(Value::String("6"));
  Open(Value::String("6"));  // exclusive, yet the reopen works
  EXPECT_TRUE(port.IsOpen());
  EXPECT_EQ(sim.serial.liveHandles, 1);
  core::FireLinkNull(core::To<&ComPort::Close>(port));
  // Counted after the first Close, so an extra call by the second one would show.
  auto closes = sim.serial.Calls("close").size();
  core::FireLinkNull(core::To<&ComPort::Close>(port));  // closed already: no call
  EXPECT_EQ(sim.serial.Calls("close").size(), closes);
  EXPECT_FALSE(sim.serial.IsOpen("\\\\.\\Com6"));
}
