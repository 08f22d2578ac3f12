// Counter, IndexRouter, Condition and Memory.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/link.h"
#include "elements/condition.h"
#include "elements/counter.h"
#include "elements/index_router.h"
#include "elements/memory.h"
#include "platform/sim/sim_platform.h"

using core::To;
using core::Value;
using core::ValueKind;
using namespace elements;

namespace {

// Receives values on an output and answers pulls on a data point.
struct Probe : core::Element {
  std::vector<Value> got;
  std::vector<std::uint16_t> indexes;
  Value answer;
  int pulls = 0;
  void Receive(Value& v, std::uint16_t index) {
    got.push_back(v);
    indexes.push_back(index);
  }
  void Answer(Value& v, std::uint16_t) {
    ++pulls;
    v = answer;
  }
  core::Link In(std::uint16_t index = 0) { return To<&Probe::Receive>(*this, index); }
  core::Link Data() { return To<&Probe::Answer>(*this); }
};

std::string Show(const Value& v) { return std::string(core::KindName(v.kind)) + ":" + core::ValueToString(v); }

std::vector<std::string> Shown(const std::vector<Value>& values) {
  std::vector<std::string> out;
  for (const Value& v : values) out.push_back(Show(v));
  return out;
}

using Texts = std::vector<std::string>;

class LogicElementsTest : public ::testing::Test {
 protected:
  LogicElementsTest() { core::SetLinksLive(true); }
  platform::sim::SimPlatform sim;
};

// ---- Counter -----------------------------------------------------------------

std::vector<int> AdvanceTimes(Counter& counter, int times) {
  Probe out;
  counter.Counted = out.In();
  for (int i = 0; i < times; ++i) {
    Value v = Value::String("ignored");
    core::FireLink(To<&Counter::Advance>(counter), v);
  }
  std::vector<int> values;
  for (const Value& v : out.got) {
    EXPECT_EQ(v.kind, ValueKind::Integer);
    values.push_back(v.integer);
  }
  counter.Counted = {};
  return values;
}

int CurrentOf(Counter& counter) {
  Value v = core::PullValue(To<&Counter::Current>(counter));
  EXPECT_EQ(v.kind, ValueKind::Integer);
  return v.integer;
}

TEST_F(LogicElementsTest, CounterUpWrapsFromHighToLowAndRewindReportsNothing) {
  Counter counter{{.Low = 0, .High = 10, .Increment = 1, .CountDown = false, .Initial = 0}};
  EXPECT_EQ(AdvanceTimes(counter, 13), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 1, 2}));
  EXPECT_EQ(CurrentOf(counter), 2);

  Probe out;
  counter.Counted = out.In();
  Value v;
  core::FireLink(To<&Counter::Rewind>(counter), v);
  EXPECT_TRUE(out.got.empty());
  EXPECT_EQ(CurrentOf(counter), 0);
}

TEST_F(LogicElementsTest, CounterDownStartsFromHighWhenBelowLow) {
  Counter counter{{.Low = 0, .High = 3, .Increment = 1, .CountDown = true, .Initial = 0}};
  EXPECT_EQ(AdvanceTimes(counter, 5), (std::vector<int>{3, 2, 1, 0, 3}));
  Value v;
  counter.Rewind(v, 0);
  EXPECT_EQ(CurrentOf(counter), 3);
}

TEST_F(LogicElementsTest, CounterStepsAndRangeEdges) {
  // A step past High lands on Low, not on the remainder.
  Counter byThree{{.Low = 0, .High = 10, .Increment = 3}};
  EXPECT_EQ(AdvanceTimes(byThree, 5), (std::vector<int>{3, 6, 9, 0, 3}));
  // Near the ends of the 32-bit range the comparison is on the exact sum.
  Counter top{{.Low = 5, .High = INT32_MAX, .Increment = 1, .Initial = INT32_MAX - 1}};
  EXPECT_EQ(AdvanceTimes(top, 2), (std::vector<int>{INT32_MAX, 5}));
  Counter bottom{{.Low = INT32_MIN, .High = -5, .Increment = 1, .CountDown = true, .Initial = INT32_MIN}};
  EXPECT_EQ(AdvanceTimes(bottom, 1), (std::vector<int>{-5}));
}

// ---- IndexRouter -----------------------------------------------------------

TEST_F(LogicElementsTest, IndexRouterFiresOnlyChannelsInRange) {
  IndexRouter router{{.ChannelCount = 10}};
  ASSERT_EQ(router.Channel.size(), 10u);
  Probe out;
  for (std::uint16_t i = 0; i < 10; ++i) router.Channel[i] = out.In(i);

  struct Case {
    Value arrived;
    int channel;  // -1: none
  };
  const Case cases[] = {
      {Value::Integer(3), 3}, {Value::Integer(9), 9},  {Value::Integer(10), -1}, {Value::Integer(-1), -1},
      {Value::Null(), 0},     {Value::String("7x"), 7}, {Value::Real(1.5), 2},    {Value::String("abc"), 0},
  };
  for (const Case& c : cases) {
    out.got.clear();
    out.indexes.clear();
    core::FireLink(To<&IndexRouter::Route>(router), c.arrived);
    if (c.channel < 0) {
      EXPECT_TRUE(out.got.empty()) << Show(c.arrived);
    } else {
      ASSERT_EQ(out.indexes.size(), 1u) << Show(c.arrived);
      EXPECT_EQ(out.indexes[0], c.channel) << Show(c.arrived);
      // The arrived value was used up as the number: nothing is left to pass on.
      EXPECT_TRUE(out.got[0].IsNull()) << Show(c.arrived);
    }
  }
}

TEST_F(LogicElementsTest, IndexRouterPayloadAndIndexSources) {
  Probe out;
  Probe index;
  Probe payload;
  {
    // PayloadDefault is passed on when set.
    IndexRouter router{{.ChannelCount = 3, .PayloadDefault = Value::String("p")}};
    router.Channel[1] = out.In();
    core::FireLink(To<&IndexRouter::Route>(router), Value::Integer(1));
    EXPECT_EQ(Shown(out.got), (Texts{"String:p"}));
  }
  {
    // With IndexIn linked the arrived value is what is passed on; PayloadIn,
    // when linked, wins over both.
    IndexRouter router{{.ChannelCount = 3}};
    router.Channel[2] = out.In();
    router.IndexIn = index.Data();
    index.answer = Value::String("2");
    out.got.clear();
    core::FireLink(To<&IndexRouter::Route>(router), Value::String("carried"));
    router.PayloadIn = payload.Data();
    payload.answer = Value::Integer(42);
    core::FireLink(To<&IndexRouter::Route>(router), Value::String("carried"));
    // An IndexIn that answers Break counts as unlinked.
    index.answer = Value::Break();
    core::FireLink(To<&IndexRouter::Route>(router), Value::Integer(2));
    EXPECT_EQ(Shown(out.got), (Texts{"String:carried", "Integer:42", "Integer:42"}));
  }
  {
    IndexRouter none{{.ChannelCount = -4}};
    EXPECT_TRUE(none.Channel.empty());
    core::FireLink(To<&IndexRouter::Route>(none), Value::Integer(0));  // nothing to fire, no crash
  }
}

// ---- Condition -----------------------------------------------------------------

TEST_F(LogicElementsTest, ConditionComparesByTheKindOfTheLeftOperand) {
  enum { EQ, LT, GT, LE, GE, NE };
  struct Case {
    Value left;
    int relation;
    Value right;
    bool holds;
  };
  const Value null;
  const Case cases[] = {
      // An empty left operand equals only an empty right one, whatever the relation.
      {null, EQ, null, true}, {null, NE, null, true}, {null, LT, null, true}, {null, GT, null, true},
      {null, EQ, Value::Integer(0), false}, {null, NE, Value::Integer(0), false},
      {null, NE, Value::String(""), false}, {null, GT, Value::String("0"), false},
      // Integer left: the right operand as an integer, signed.
      {Value::Integer(0), GT, Value::String("0"), false}, {Value::Integer(1), GT, Value::String("0"), true},
      {Value::Integer(0), GE, Value::String("0"), true}, {Value::Integer(5), EQ, Value::String("5abc"), true},
      {Value::Integer(-1), LT, Value::Integer(0), true}, {Value::Integer(1), GT, null, true},
      {Value::Integer(0), EQ, null, true}, {Value::Integer(2), EQ, Value::Real(2.5), true},
      {Value::Integer(4), EQ, Value::Real(3.5), true}, {Value::Integer(3), NE, Value::Integer(3), false},
      {Value::Integer(3), LE, Value::Integer(3), true}, {Value::Integer(INT32_MIN), LT, Value::Integer(INT32_MAX), true},
      // String left: exact bytes for = and <>, a..z as A..Z for the orderings.
      {Value::String("abc"), EQ, Value::String("ABC"), false}, {Value::String("abc"), NE, Value::String("ABC"), true},
      {Value::String("abc"), LE, Value::String("ABC"), true}, {Value::String("abc"), GE, Value::String("ABC"), true},
      {Value::String("abc"), LT, Value::String("ABC"), false}, {Value::String("a"), LT, Value::String("b"), true},
      {Value::String("ab"), GT, Value::String("a"), true}, {Value::String("["), GT, Value::String("a"), true},
      {Value::String("Z"), LT, Value::String("a"), false}, {Value::String("10"), LT, Value::Integer(9), true},
      {Value::String(""), EQ, null, true}, {Value::String("\xE0"), GT, Value::String("\xC0"), true},
      {Value::String("\xE0"), LT, Value::String("b"), false},
      // Real left: the right operand as a real.
      {Value::Real(2.5), EQ, Value::String("2.5"), true}, {Value::Real(2.5), LT, Value::String("2,5"), true},
      {Value::Real(-0.5), LT, Value::Integer(0), true}, {Value::Real(0.0), EQ, null, true},
      // Any other kind of left operand, and a relation out of range.
      {Value::OfKind(ValueKind::Data), EQ, Value::OfKind(ValueKind::Data), false},
      {Value::Integer(1), 6, Value::Integer(1), false}, {Value::Integer(1), -1, Value::Integer(1), false},
      {Value::String("a"), 9, Value::String("a"), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Condition::Compare(c.relation, c.left, c.right), c.holds)
        << Show(c.left) << " rel " << c.relation << " " << Show(c.right);
  }
}

TEST_F(LogicElementsTest, ConditionPassesTheArrivedValueOnEitherBranch) {
  Probe holds;
  Probe fails;
  Probe left;
  Probe right;
  Condition condition{{.Relation = Condition::Greater, .RightDefault = Value::Integer(3)}};
  condition.Holds = holds.In();
  condition.Fails = fails.In();

  // Unlinked left, no default: the arrived value is the left operand.
  core::FireLink(To<&Condition::Check>(condition), Value::Integer(5));
  core::FireLink(To<&Condition::Check>(condition), Value::Integer(2));
  EXPECT_EQ(Shown(holds.got), (Texts{"Integer:5"}));
  EXPECT_EQ(Shown(fails.got), (Texts{"Integer:2"}));

  // Linked operands are pulled, left first; the arrived value still goes on.
  std::vector<std::string> order;
  condition.LeftOperand = left.Data();
  condition.RightOperand = right.Data();
  left.answer = Value::Integer(10);
  right.answer = Value::String("9");
  core::FireLink(To<&Condition::Check>(condition), Value::String("carried"));
  EXPECT_EQ(Shown(holds.got), (Texts{"Integer:5", "String:carried"}));
  EXPECT_EQ(left.pulls, 1);
  EXPECT_EQ(right.pulls, 1);

  // A right operand answering Break falls back to RightDefault (3).
  right.answer = Value::Break();
  left.answer = Value::Integer(3);
  core::FireLink(To<&Condition::Check>(condition), Value::Null());
  EXPECT_EQ(Shown(fails.got), (Texts{"Integer:2", "NULL:"}));
}

// The write check of the modem sequencer: the last stored byte count against
// the String "0" with ">".
TEST_F(LogicElementsTest, WriteCheckOverMemory) {
  Memory written;
  Condition check{{.Relation = Condition::Greater, .RightDefault = Value::String("0")}};
  check.LeftOperand = To<&Memory::Stored>(written);
  Probe holds;
  Probe fails;
  check.Holds = holds.In();
  check.Fails = fails.In();
  auto checkNow = [&] {
    holds.got.clear();
    fails.got.clear();
    core::FireLinkNull(To<&Condition::Check>(check));
    return holds.got.size() == 1 && fails.got.empty();
  };

  EXPECT_FALSE(checkNow());  // nothing stored yet: empty left
  core::FireLink(To<&Memory::Store>(written), Value::Integer(5));
  EXPECT_TRUE(checkNow());
  core::FireLink(To<&Memory::Store>(written), Value::Integer(0));
  EXPECT_FALSE(checkNow());
  core::FireLink(To<&Memory::Store>(written), Value::Integer(4));
  core::FireLinkNull(To<&Memory::Clear>(written));
  EXPECT_FALSE(checkNow());
}

// ---- Memory --------------------------------------------------------------------

TEST_F(LogicElementsTest, MemoryStoresClearsAndReports) {
  Memory memory{{.ClearValue = Value::Integer(7)}};
  Probe changed;
  memory.Changed = changed.In();
  auto stored = [&] { return Show(core::PullValue(To<&Memory::Stored>(memory))); };

  EXPECT_EQ(stored(), "NULL:");
  core::FireLink(To<&Memory::Store>(memory), Value::String("x"));
  EXPECT_EQ(stored(), "String:x");
  core::FireLinkNull(To<&Memory::Clear>(memory));
  EXPECT_EQ(stored(), "Integer:7");

  // StoreFrom, when linked, is stored instead of the arrived value; when it
  // answers Break the arrived value is stored.
  Probe source;
  memory.StoreFrom = source.Data();
  source.answer = Value::Real(1.5);
  core::FireLink(To<&Memory::Store>(memory), Value::String("ignored"));
  EXPECT_EQ(stored(), "Real:1.5");
  source.answer = Value::Break();
  core::FireLink(To<&Memory::Store>(memory), Value::String("y"));
  EXPECT_EQ(stored(), "String:y");

  EXPECT_EQ(Shown(changed.got), (Texts{"String:x", "Integer:7", "Real:1.5", "String:y"}));

  // A pulled copy is the puller's own.
  Value copy = core::PullValue(To<&Memory::Stored>(memory));
  copy.text = "changed";
  EXPECT_EQ(stored(), "String:y");
}

}  // namespace
