#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/hub.h"
#include "core/link.h"
#include "core/pull.h"
#include "core/start_actions.h"
#include "core/sub_scheme.h"

using core::Link;
using core::Value;

namespace {

// A test element that records what reaches it.
struct Probe : core::Element {
  std::vector<std::string>* log;
  std::string name;
  std::vector<Value> got;
  std::vector<const Value*> addresses;
  Probe(std::vector<std::string>* l, std::string n) : log(l), name(std::move(n)) {}
  void Receive(Value& v, std::uint16_t index) {
    got.push_back(v);
    addresses.push_back(&v);
    if (log) log->push_back(name + ":" + core::ValueToString(v) + "#" + std::to_string(index));
    v.text += "!";  // a receiver may change its own copy
  }
  Value answer = Value::String("answer");
  void Answer(Value& v, std::uint16_t) { v = answer; }
};

// Hands the value over to Out after incrementing it: chains of these must not
// grow the stack.
struct Relay : core::Element {
  Link Out;
  std::vector<std::string>* log = nullptr;
  void Step(Value& v, std::uint16_t) {
    v.integer += 1;
    core::HandOver(v, Out);
    if (log) log->push_back("relay returned");
  }
};

struct Live {
  Live() {
    core::ResetProcessState();
    core::SetLinksLive(true);
  }
  ~Live() { core::ResetProcessState(); }
};

}  // namespace

TEST(LinkTest, FireLinkGivesTheTargetItsOwnCopy) {
  Live live;
  Probe p(nullptr, "p");
  Value v = Value::String("x");
  core::FireLink(core::To<&Probe::Receive>(p, 7), v);
  ASSERT_EQ(p.got.size(), 1u);
  EXPECT_EQ(p.got[0].text, "x");
  EXPECT_EQ(v.text, "x");  // the receiver changed only its copy
  core::FireLinkNull(core::To<&Probe::Receive>(p));
  EXPECT_TRUE(p.got[1].IsNull());
  core::FireLink(Link{}, v);  // an empty link does nothing
  EXPECT_EQ(p.got.size(), 2u);
}

TEST(LinkTest, LinksAreInertBeforeGoingLiveAndAfterSwitchingOff) {
  core::ResetProcessState();
  Probe p(nullptr, "p");
  Link l = core::To<&Probe::Receive>(p);
  core::FireLink(l, Value::Integer(1));
  EXPECT_TRUE(core::PullValue(core::To<&Probe::Answer>(p)).IsNull());
  core::SetLinksLive(true);
  core::FireLink(l, Value::Integer(2));
  EXPECT_EQ(core::PullValue(core::To<&Probe::Answer>(p)).text, "answer");
  core::SetLinksLive(false);
  core::FireLinkNull(l);
  ASSERT_EQ(p.got.size(), 1u);
  EXPECT_EQ(p.got[0].integer, 2);
}

TEST(LinkTest, HandOverFiresAfterTheOperationHasReturned) {
  Live live;
  std::vector<std::string> log;
  Relay r;
  r.log = &log;
  Probe p(&log, "p");
  r.Out = core::To<&Probe::Receive>(p);
  core::FireLink(core::To<&Relay::Step>(r), Value::Integer(1));
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "relay returned");
  EXPECT_EQ(log[1], "p:2#0");
}

TEST(LinkTest, MillionStepHandOverChainRunsInConstantStack) {
  Live live;
  // One relay that hands over to itself until the count is reached: the
  // recursion would be a million frames deep if hand-over were a call.
  struct Loop : core::Element {
    Link Self;
    int limit = 1000000;
    int steps = 0;
    void Step(Value& v, std::uint16_t) {
      ++steps;
      if (++v.integer < limit) core::HandOver(v, Self);
    }
  } loop;
  loop.Self = core::To<&Loop::Step>(loop);
  core::FireLink(loop.Self, Value::Integer(0));
  EXPECT_EQ(loop.steps, 1000000);
}

TEST(PullTest, FourStepRule) {
  Live live;
  Probe source(nullptr, "s");
  source.answer = Value::String("42x");
  Link data = core::To<&Probe::Answer>(source);

  // 1. a set data link wins and is converted; the arrived value stays.
  Value arrived = Value::String("7");
  EXPECT_EQ(core::PullInteger(arrived, data, 9), 42);
  EXPECT_EQ(arrived.text, "7");
  // 2. else a non-zero default.
  EXPECT_EQ(core::PullInteger(arrived, Link{}, 9), 9);
  EXPECT_EQ(arrived.text, "7");
  // 3. else the arrived value, converted and consumed.
  EXPECT_EQ(core::PullInteger(arrived, Link{}, 0), 7);
  EXPECT_TRUE(arrived.IsNull());
  // 4. else 0.
  EXPECT_EQ(core::PullInteger(arrived, Link{}, 0), 0);

  // Break from the data link counts as unlinked.
  source.answer = Value::Break();
  Value a2 = Value::String("5.5");
  EXPECT_EQ(core::PullString(a2, data, ""), "5.5");
  EXPECT_TRUE(a2.IsNull());
  Value a3 = Value::String("2,5");
  EXPECT_DOUBLE_EQ(core::PullReal(a3, data, 0.0), 25.0);
  Value a4 = Value::Integer(3);
  EXPECT_EQ(core::PullValue(a4, data, Value::String("def")).text, "def");
  EXPECT_EQ(a4.integer, 3);
  // A data link that answers NULL is not Break: NULL is the result.
  source.answer = Value::Null();
  Value a5 = Value::Integer(3);
  EXPECT_TRUE(core::PullValue(a5, data, Value::String("def")).IsNull());
  EXPECT_EQ(core::PullString(a5, Link{}, "d"), "d");
}

TEST(HubTest, FiresOutputsInIndexOrderEachWithItsOwnCopySkippingEmptyOnes) {
  Live live;
  std::vector<std::string> log;
  Probe a(&log, "a"), b(&log, "b");
  core::Hub hub({.InCount = 2, .OutCount = 4});
  hub.Out[0] = core::To<&Probe::Receive>(b);
  hub.Out[2] = core::To<&Probe::Receive>(a);
  hub.Out[3] = core::To<&Probe::Receive>(b, 5);
  core::FireLink(core::To<&core::Hub::In>(hub, 1), Value::String("v"));
  // Each receiver appends "!" to its value: none sees another's change.
  EXPECT_EQ(log, (std::vector<std::string>{"b:v#0", "a:v#0", "b:v#5"}));
  EXPECT_EQ(hub.InCount, 2);
}

TEST(HubTest, EachOutputsChainCompletesBeforeTheNextOutputFires) {
  Live live;
  std::vector<std::string> log;
  Probe first(&log, "first"), second(&log, "second"), late(&log, "late");
  core::Hub inner({.OutCount = 2});
  inner.Out[0] = core::To<&Probe::Receive>(first);
  inner.Out[1] = core::To<&Probe::Receive>(second);
  core::Hub outer({.OutCount = 2});
  outer.Out[0] = core::To<&core::Hub::In>(inner);
  outer.Out[1] = core::To<&Probe::Receive>(late);
  core::FireLinkNull(core::To<&core::Hub::In>(outer));
  EXPECT_EQ(log, (std::vector<std::string>{"first:#0", "second:#0", "late:#0"}));
}

namespace {
struct TinyScheme : core::SchemeBase {
  core::SubSchemeInterface Itf{{.InCount = 2}};
  Probe Inside{nullptr, "inside"};
  Probe Puller{nullptr, "puller"};
  static int destroyed;
  TinyScheme(core::Element*, core::SchemeBase* owner) {
    OwnerScheme = owner;
    Interface = &Itf;
    Itf.InLinks[1] = core::To<&Probe::Receive>(Inside);
  }
  ~TinyScheme() override { ++destroyed; }
};
int TinyScheme::destroyed = 0;
}  // namespace

TEST(SubSchemeTest, PassesTheVerySameValueRecordBothWays) {
  Live live;
  core::SchemeBase parent;
  Probe outside(nullptr, "outside");
  {
    core::SubSchemeHost host({.InCount = 2, .OutCount = 1, .DataCount = 2, .OwnerScheme = &parent});
    host.OutLinks[0] = core::To<&Probe::Receive>(outside);
    host.SetBuilder(&core::BuildSubScheme<TinyScheme>);  // DeferBuild off: built at once
    ASSERT_NE(host.Inner, nullptr);
    auto* scheme = static_cast<TinyScheme*>(host.Scheme());
    EXPECT_EQ(scheme->OwnerScheme, &parent);
    EXPECT_EQ(host.Inner->Host, &host);

    Value v = Value::String("in");
    host.Input(v, 1);
    ASSERT_EQ(scheme->Inside.addresses.size(), 1u);
    EXPECT_EQ(scheme->Inside.addresses[0], &v);  // not a copy
    EXPECT_EQ(v.text, "in!");                    // the inner change is seen outside

    Value w = Value::Integer(5);
    scheme->Itf.Emit(w, 0);
    ASSERT_EQ(outside.addresses.size(), 1u);
    EXPECT_EQ(outside.addresses[0], &w);

    // Fetch: an unlinked data point yields Break; a linked one the answer.
    Value f;
    scheme->Itf.Fetch(f, 0);
    EXPECT_TRUE(f.IsBreak());
    host.DataLinks[1] = core::To<&Probe::Answer>(outside);
    scheme->Itf.Fetch(f, 1);
    EXPECT_EQ(f.text, "answer");
    // A pull through an unlinked Fetch falls back to the default.
    Value arrived;
    EXPECT_EQ(core::PullString(arrived, core::To<&core::SubSchemeInterface::Fetch>(scheme->Itf, 0), "dflt"), "dflt");
    EXPECT_EQ(TinyScheme::destroyed, 0);
  }
  EXPECT_EQ(TinyScheme::destroyed, 1);  // the host destroys its sub-scheme
}

TEST(SubSchemeTest, DeferredBuildWaitsForBuild) {
  core::SubSchemeHost host({.InCount = 2, .DeferBuild = true});
  host.SetBuilder(&core::BuildSubScheme<TinyScheme>);
  EXPECT_EQ(host.Inner, nullptr);
  host.Build();
  EXPECT_NE(host.Inner, nullptr);
}

TEST(StartActionsTest, RunInOrderOnceAndAtOnceWhenAddedLate) {
  core::ResetProcessState();
  std::vector<std::string> log;
  core::AddStartAction([&] {
    log.push_back(std::string("first live=") + (core::LinksLive() ? "1" : "0"));
    core::AddStartAction([&] { log.push_back("added while running the list"); });
  });
  core::AddStartAction([&] { log.push_back("second"); });
  EXPECT_TRUE(log.empty());
  core::StartScheme();
  EXPECT_TRUE(core::StartActionsRan());
  core::AddStartAction([&] { log.push_back("late"); });
  EXPECT_EQ(log, (std::vector<std::string>{"first live=1", "second", "added while running the list", "late"}));
  core::RunStartActions();  // the list is empty now: nothing runs twice
  EXPECT_EQ(log.size(), 4u);
  core::ResetProcessState();
}
