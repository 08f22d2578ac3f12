// The bridge's loop logic on a virtual clock, through its seam: a client
// that the test makes drop, refuse and stall, a request tool that the test
// ends (or never ends), and a state file the test writes in memory.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "modemswitch-mqtt/bridge_core.h"
#include "tests/mqtt/json_value.h"

namespace mqtt_bridge {
namespace {

using namespace std::chrono_literals;

// A broker connection held in memory. It records what the core asks for and calls nothing back:
// the test has to hand over each broker event itself, through Answered, Subscribed, Delivered,
// Received and Lost. That is what lets a test leave an answer out or put events in an awkward
// order.
class FakeClient : public MqttClient {
 public:
  struct Message {
    int id;
    std::string topic;
    std::string payload;
    bool retain;
  };
  // connected turns true here, before any answer, so it means that an attempt has been opened and
  // not that the broker accepted it. Disconnect relies on this: giving up a stalled attempt counts
  // as ending a connection and can queue a late loss.
  void Connect(Protocol protocol) override {
    connects.push_back(protocol);
    connected = true;
  }
  void Disconnect() override {
    ++disconnects;
    // libmosquitto may still report the end of the connection it was told
    // to end ("No error"); the bridge hears of it on a later turn.
    if (connected && !lossAfterDisconnect.empty()) late.push_back(lossAfterDisconnect);
    // Cleared after the check above, which needs the old value. A second Disconnect in a row
    // therefore still raises the counter but queues no second loss.
    connected = false;
  }
  // Ids come from the counter that Publish uses too, so an id given to Subscribed cannot be
  // mistaken for one given to Delivered. The list keeps the entries of earlier connections, since
  // neither Disconnect nor Connect empties it.
  int Subscribe(const std::string& topic) override {
    if (!connected) return -1;
    subscriptions.emplace_back(next, topic);
    return next++;
  }
  int Publish(const std::string& topic, const std::string& payload, bool retain) override {
    // A refused message gets no id and is not recorded, so Last and Count speak of messages the
    // client took, not of those the core tried to send.
    if (!connected || refusePublish) return -1;
    published.push_back({next, topic, payload, retain});
    return next++;
  }
  // The last payload published on topic ("<none>" when none).
  std::string Last(const std::string& topic) const {
    for (auto it = published.rbegin(); it != published.rend(); ++it)
      if (it->topic == topic) return it->payload;
    return "<none>";
  }
  int Count(const std::string& topic) const {
    int n = 0;
    // The comparison binds before +=, so each message adds 0 or 1.
    for (const auto& m : published) n += m.topic == topic;
    return n;
  }

  std::vector<Protocol> connects;
  int disconnects = 0;
  std::string lossAfterDisconnect;  // "": none comes
  std::vector<std::string> late;    // losses not yet reported
  bool connected = false;
  bool refusePublish = false;  // every Publish fails, as on a connection just lost
  std::vector<std::pair<int, std::string>> subscriptions;
  std::vector<Message> published;
  int next = 1;
};

// Starts no process. A started command counts as running until the test reports its end with
// RequestEnded, so a tool that hangs is simply one whose end is not reported.
class FakeRunner : public RequestRunner {
 public:
  int Start(Command command, std::string& error) override {
    // A failed start uses up no id and leaves started unchanged, so the ids stay in step with
    // started: the first successful start is 100, the second 101.
    if (fail) {
      error = "no such file";
      return -1;
    }
    started.push_back(command);
    return nextPid++;
  }
  // Notes the id and ends nothing. As with a real process, the end after a kill is a separate
  // event that the test sends.
  void Kill(int id) override { killed.push_back(id); }
  std::vector<Command> started;
  std::vector<int> killed;
  int nextPid = 100;
  bool fail = false;
};

// The state file as plain fields. Changing a field tells the core nothing: it sees the new value
// at its next Read, which a test brings about with StateChanged, a command, or time passing to a
// scheduled read.
class FakeState : public StateSource {
 public:
  StateRead Read() override {
    ++reads;
    StateRead r;
    r.present = present;
    r.state = state;
    // The state is filled in even when the status is an error. A core that looked at running
    // without checking the status first would take the file for good, and the row "the file cannot
    // be read" would start a command.
    if (unreadable) r.status = platform::Status::Error(platform::Status::Source::Errno, 13, "open lamp-state.txt", "Permission denied");
    return r;
  }
  // In order: running, not on, the time of the last change, no error. After Up this gives the
  // availability "online" and the state "OFF".
  platform::LampState state{true, false, "2026-12-16T18:30:05+03:00", ""};
  bool present = true;
  bool unreadable = false;
  int reads = 0;
};

// Keeps two channels apart: Log takes the running log, Report the answers of --check and --remove.
// Count and All look at the log alone, so reports have to be compared directly.
class FakeLog : public LogSink {
 public:
  void Log(const std::string& line) override { lines.push_back(line); }
  void Report(const std::string& line) override { reports.push_back(line); }
  int Count(const std::string& part) const {
    int n = 0;
    for (const auto& l : lines) n += l.find(part) != std::string::npos;
    return n;
  }
  std::string All() const {
    std::string all;
    for (const auto& l : lines) all += l + "\n";
    return all;
  }
  std::vector<std::string> lines;
  std::vector<std::string> reports;
};

// A bridge on a virtual clock that starts at 0.
class BridgeCoreTest : public ::testing::Test {
 protected:
  // Builds a new core from the fixture's present fields but does not start it. settings, russian
  // and entity are copied at this point, so a test sets them before Make; client, runner, state
  // and log are shared with the core and can be changed while it runs.
  void Make(CoreSetup::Mode mode = CoreSetup::Mode::Run) {
    CoreSetup setup;
    setup.mode = mode;
    setup.settings = settings;
    setup.russian = russian;
    setup.folder = "/home/ivan/.config/modemswitch/";
    setup.identity.instance = "00112233445566778899aabbccddeeff";
    setup.identity.uniqueId = UniqueId("machine", setup.identity.instance);
    setup.identity.legacyId = LegacyUniqueId("/home/ivan/.config/modemswitch");
    setup.identity.entity = entity;
    setup.version = "1.1";
    // Notes each entity id the core asks to keep and answers that the write succeeded. The upgrade
    // test compares the whole list, so a second save would show as well.
    setup.saveIdentity = [this](const Identity& id) {
      saved.push_back(id.entity);
      return platform::Status::Ok();
    };
    core = std::make_unique<BridgeCore>(setup, client, runner, state, log);
  }
  Clock::time_point At(std::chrono::milliseconds ms) const { return Clock::time_point() + ms; }
  std::chrono::milliseconds Now() const { return now; }
  // Moves the clock on, calling Tick at every due time on the way.
  void Advance(std::chrono::milliseconds span) {
    const auto end = now + span;
    // Bounds the loop, so a core whose due time does not move on after a Tick makes the test fail
    // instead of hang.
    for (int guard = 0; guard < 100000; ++guard) {
      const auto due = core->NextDue();
      if (due == Clock::time_point::max() || due > At(end)) break;
      // A due time already past is handled at the present time; without max the clock would run
      // backwards.
      now = std::max(now, std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::time_point()));
      core->Tick(At(now));
      ReportLate();
    }
    now = end;
    // Ticks once more at the end even when nothing was due there. Advance(0ms) is therefore
    // useful: it runs work that is due right now.
    core->Tick(At(now));
    ReportLate();
  }
  // The losses the client reports after the call that ended the connection.
  void ReportLate() {
    // The list is taken out before the calls, because Lost may make the core disconnect again and
    // queue another loss. Such a loss waits for the next turn and does not change the list being
    // walked.
    const std::vector<std::string> late = std::move(client.late);
    client.late.clear();
    for (const std::string& why : late) {
      // Lost carries no time of its own, and neither do Answered and Received. The core counts
      // delays from the time set last, so the clock has to be passed on before such a call.
      core->SetNow(At(now));
      core->Lost(why);
    }
  }
  void Start() {
    core->Start(At(now));
  }
  // The broker accepts the connection and grants every subscription.
  void Accept() {
    core->SetNow(At(now));
    // Reason 0 is success, and the core subscribes while it handles this answer. Granting earlier
    // would find no subscriptions of this connection to grant.
    core->Answered(0);
    GrantAll();
  }
  void GrantAll(bool granted = true) {
    // Works on a copy, since handling an answer may add subscriptions and so move the vector's
    // storage. After a reconnection the copy also holds the ids of the earlier connections, and
    // those are answered again too.
    auto pending = client.subscriptions;
    for (const auto& [id, topic] : pending) core->Subscribed(id, granted);
  }
  void Up() {
    Start();
    Accept();
  }
  void Receive(const std::string& topic, const std::string& payload, bool retained = false) {
    core->SetNow(At(now));
    core->Received(topic, payload, retained);
  }
  void Send(const std::string& payload) { Receive(core->topics().command, payload); }
  // Reports an ordinary exit with the given code. The end by a signal is written out where it is
  // needed, as RequestEnd{false, 9}.
  void End(int pid, int code = 0) { core->RequestEnded(At(now), pid, RequestEnd{true, code}); }
  std::string Availability() const { return client.Last(core->topics().availability); }

  // What mqtt.ini said, and the log's language.
  Settings settings = [] {
    Settings s;
    s.host = "broker.lan";
    return s;
  }();
  bool russian = false;
  FakeClient client;
  FakeRunner runner;
  FakeState state;
  FakeLog log;
  // A filled entity means that the id was decided in an earlier run, so the core makes its two
  // ordinary subscriptions. The upgrade test empties it, which brings the extra subscription to
  // the earlier version's record.
  std::string entity = "modemswitch_0123456789abcdef";
  std::vector<std::string> saved;
  std::unique_ptr<BridgeCore> core;
  std::chrono::milliseconds now{0};
};

// ---- the connection's faults: one row each --------------------------------

struct FaultCase {
  const char* name;
  // What the broker does to the first attempt.
  enum class Broker { Refuses, Stalls, DropsAfterAccepting, RefusesCredentials, SpeaksOnly311, ServerUnavailable } broker;
  bool everUpBefore;         // a good connection came first
  bool finished;             // the bridge ends
  // Compared only in rows where the bridge ends; the 0 in the other rows is a filler.
  int exitCode;
  std::chrono::milliseconds nextAttemptAfter;  // after the fault was seen (-1: none)
  const char* logged;        // in the log
};

// Each row brings the core to the state before the fault, causes the fault, then checks three
// things: whether the bridge ended, that the log has the line exactly once, and that the next
// attempt comes at its millisecond and not one earlier.
TEST_F(BridgeCoreTest, EachFaultOfTheBrokerEndsInItsRow) {
  const FaultCase cases[] = {
      {"connection refused: tried again after 1 s", FaultCase::Broker::Refuses, false, false, 0, 1000ms,
       "cannot reach the broker at broker.lan:1883: Connection refused; trying again in 1 s"},
      {"no answer in 10 s: given up once, tried again after 1 s", FaultCase::Broker::Stalls, false, false, 0, 1000ms,
       "the broker at broker.lan:1883 did not answer in 10 s; trying again in 1 s"},
      {"dropped after a good connection: at once the first delay again", FaultCase::Broker::DropsAfterAccepting, true,
       false, 0, 1000ms, "lost the broker at broker.lan:1883: the connection was closed; trying again in 1 s"},
      {"credentials refused at the first connection: the end, exit 5", FaultCase::Broker::RefusesCredentials, false,
       true, kExitRefused, -1ms, "refused the connection without a user name: bad user name or password"},
      {"credentials refused after months of service: tried again", FaultCase::Broker::RefusesCredentials, true, false,
       0, 2000ms, "bad user name or password"},
      {"a broker of MQTT 3.1.1 only: at once again with 3.1.1", FaultCase::Broker::SpeaksOnly311, false, false, 0, 0ms,
       "does not speak MQTT 5; connecting with MQTT 3.1.1"},
      {"server unavailable: tried again", FaultCase::Broker::ServerUnavailable, false, false, 0, 1000ms,
       "server unavailable (0x88)"},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Assigning a fresh value empties the records of the previous row while the object itself
    // stays where it is. The clock goes back to 0 as well, which is possible because Make builds a
    // new core that has seen no time yet.
    client = FakeClient();
    log = FakeLog();
    now = 0ms;
    Make();
    Start();
    if (c.everUpBefore) {
      Accept();
      // Months of good service, with the delays grown by earlier outages.
      core->Lost("reset");
      // The waits follow the growing delays: 1 s after the first loss, 2 s after the second. Each
      // time a new attempt is thus open when the next event comes. The Accept that follows must
      // bring the delay back to its start, or the row "dropped after a good connection" would wait
      // 4 s instead of 1 s.
      Advance(1s);
      core->Lost("reset");
      Advance(2s);
      Accept();
      Advance(1h);
    }
    const std::size_t before = client.connects.size();
    core->SetNow(At(now));
    switch (c.broker) {
      case FaultCase::Broker::Refuses: core->Lost("Connection refused"); break;
      // Stops exactly at the time-out, so the delay measured below starts from the moment the
      // fault was seen and not from the start of the attempt.
      case FaultCase::Broker::Stalls: Advance(BridgeCore::kAnswerTimeout); break;
      case FaultCase::Broker::DropsAfterAccepting: core->Lost("the connection was closed"); break;
      case FaultCase::Broker::RefusesCredentials:
        // A refusal answers an attempt, so the good connection has to be lost first and the first
        // delay waited out. The loss is failure one and the refusal failure two, which is why this
        // row expects 2000 ms and not 1000 ms.
        if (c.everUpBefore) core->Lost("closed");
        if (c.everUpBefore) Advance(1s);
        core->Answered(0x86);
        break;
      case FaultCase::Broker::SpeaksOnly311: core->Answered(0x84); break;
      case FaultCase::Broker::ServerUnavailable: core->Answered(0x88); break;
    }
    EXPECT_EQ(core->Finished(), c.finished);
    if (c.finished) {
      EXPECT_EQ(core->ExitCode(), c.exitCode);
    }
    EXPECT_EQ(log.Count(c.logged), 1) << log.All();
    if (c.nextAttemptAfter >= 0ms) {
      const std::size_t afterFault = client.connects.size();
      // For the row with a delay of 0 this is Advance(-1ms): the clock steps back one millisecond,
      // where the attempt is not yet due, and the next Advance brings it back to the due time. The
      // same two checks thus serve every delay.
      Advance(c.nextAttemptAfter - 1ms);
      EXPECT_EQ(client.connects.size(), afterFault) << "not before " << c.nextAttemptAfter.count() << " ms";
      Advance(1ms);
      EXPECT_EQ(client.connects.size(), afterFault + 1) << "again after " << c.nextAttemptAfter.count() << " ms";
    } else {
      Advance(1min);
      EXPECT_EQ(client.connects.size(), before) << "no attempt after the end";
    }
    // The retry must also have changed the protocol; repeating MQTT 5 at once would meet the same
    // refusal again.
    if (c.broker == FaultCase::Broker::SpeaksOnly311) {
      EXPECT_EQ(client.connects.back(), Protocol::Mqtt311);
    }
  }
}

TEST_F(BridgeCoreTest, EveryRefusalOfTheCredentialsEndsTheBridgeInEitherProtocol) {
  // MQTT 3.1.1 says it with 4 and 5, MQTT 5 with 0x86 and 0x87; each, at
  // the first connection, is the user's settings: the end, exit 5, for the
  // service and for --check alike.
  struct Case {
    const char* name;
    bool mqtt311;  // the broker speaks only MQTT 3.1.1: the fallback first
    int reason;
    const char* logged;
  };
  const Case cases[] = {
      {"MQTT 3.1.1, bad user name or password", true, 4, "bad user name or password (0x04)"},
      {"MQTT 3.1.1, not authorised", true, 5, "not authorized (0x05)"},
      {"MQTT 5, bad user name or password", false, 0x86, "bad user name or password (0x86)"},
      {"MQTT 5, not authorised", false, 0x87, "not authorized (0x87)"},
  };
  for (CoreSetup::Mode mode : {CoreSetup::Mode::Run, CoreSetup::Mode::Check}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (mode == CoreSetup::Mode::Check ? ", --check" : ", the service"));
      client = FakeClient();
      log = FakeLog();
      now = 0ms;
      Make(mode);
      Start();
      if (c.mqtt311) {
        core->SetNow(At(now));
        core->Answered(0x84);
        // The fallback attempt is due at the very time of the refusal, so a span of zero is enough
        // to open it. The reason code under test then answers the second attempt, the one made
        // with MQTT 3.1.1.
        Advance(0ms);
        ASSERT_EQ(client.connects.size(), 2u);
        ASSERT_EQ(client.connects.back(), Protocol::Mqtt311);
      }
      core->SetNow(At(now));
      core->Answered(c.reason);
      EXPECT_TRUE(core->Finished());
      EXPECT_EQ(core->ExitCode(), kExitRefused);
      EXPECT_EQ(log.Count(c.logged), 1) << log.All();
      const std::size_t attempts = client.connects.size();
      Advance(1min);
      EXPECT_EQ(client.connects.size(), attempts) << "no attempt after the end";
    }
  }
}

TEST_F(BridgeCoreTest, TheNextDueTimeIsTheNextAttemptAfterAFailure) {
  // The loop sleeps until NextDue(): an attempt due in 1 s must be due then,
  // not at the next wake-up for something else.
  Make();
  Up();
  Advance(5s);
  core->SetNow(At(now));
  core->Lost("the connection was closed");
  EXPECT_EQ(core->NextDue(), At(now + 1000ms)) << "the first delay";
  const std::size_t attempts = client.connects.size();
  // Ticks the core directly and leaves the fixture's clock alone, so the later times are written
  // from the old now. The attempt starts at now + 1000 ms; refused at once, it is followed by a
  // delay of 2000 ms, which gives now + 3000 ms.
  core->Tick(core->NextDue());
  EXPECT_EQ(client.connects.size(), attempts + 1);
  EXPECT_EQ(core->NextDue(), At(now + 1000ms + BridgeCore::kAnswerTimeout)) << "then the attempt's own time-out";
  core->SetNow(At(now + 1000ms));
  core->Lost("Connection refused");
  EXPECT_EQ(core->NextDue(), At(now + 3000ms)) << "then 2 s";
}

TEST_F(BridgeCoreTest, AStalledAttemptCountsOnceAndTheDelaysStayShort) {
  // A broker that accepts the TCP connection and never answers, for a
  // minute: each attempt is given up once, and the delays grow to 4 s, no
  // further; also when the client still reports the end of the attempt it
  // was told to end.
  for (const char* late : {"", "No error"}) {
    SCOPED_TRACE(std::string("a loss after the disconnection: \"") + late + "\"");
    client = FakeClient();
    // With "No error" the client reports a loss after the core has already given the attempt up.
    // Counted as a second failure, it would double the delay each time, and the intervals below
    // would no longer hold.
    client.lossAfterDisconnect = late;
    log = FakeLog();
    now = 0ms;
    Make();
    Start();
    std::vector<std::chrono::milliseconds> attempts;
    std::size_t seen = client.connects.size();
    // 600 steps of 100 ms make the minute. The due times here are whole seconds, so the step at
    // which a new attempt shows is its exact time.
    for (int step = 0; step < 600; ++step) {
      Advance(100ms);
      if (client.connects.size() != seen) {
        seen = client.connects.size();
        attempts.push_back(now);
      }
    }
    ASSERT_GE(attempts.size(), 4u);
    EXPECT_EQ(attempts[0], 11000ms) << "10 s without an answer, then 1 s";
    // An interval is the 10 s time-out plus the delay. Attempts start at 0, 11, 23, 37 and 51 s:
    // the delays between them are 1, 2, 4 and 4 s.
    EXPECT_EQ(attempts[1] - attempts[0], 12000ms) << "then 2 s";
    EXPECT_EQ(attempts[2] - attempts[1], 14000ms) << "then 4 s";
    EXPECT_EQ(attempts[3] - attempts[2], 14000ms) << "and 4 s for as long as it takes";
    EXPECT_EQ(log.Count("did not answer"), 1) << "the same failure is logged once a minute:\n" << log.All();
    EXPECT_EQ(log.lines.size(), 2u) << "modemswitch is running, and the one failure:\n" << log.All();
    EXPECT_EQ(log.Count("No error"), 0);
    // attempts leaves out the one opened by Start. Within the minute the time-outs fall at 10, 21,
    // 33 and 47 s, each with one disconnection and one later attempt, so both counts are 4. The
    // fifth time-out would come at 61 s.
    EXPECT_EQ(client.disconnects, static_cast<int>(attempts.size()));
  }
}

TEST_F(BridgeCoreTest, ABrokerBackFromALongOutageIsReachedWithinFiveSeconds) {
  Make();
  Up();
  core->Lost("the connection was closed");
  // Down for ten minutes: every attempt refused.
  const auto downUntil = now + 10min;
  while (now < downUntil) {
    const std::size_t n = client.connects.size();
    Advance(100ms);
    // Refuses an attempt as soon as it appears. No SetNow is needed, because Advance has just
    // ticked the core at the present time.
    if (client.connects.size() != n) core->Lost("Connection refused");
  }
  // Back: the next attempt is at most 4 s away, and it succeeds.
  const auto back = now;
  const std::size_t n = client.connects.size();
  while (client.connects.size() == n) Advance(100ms);
  EXPECT_LE(now - back, 4000ms);
  Accept();
  EXPECT_EQ(Availability(), "online");
  // Ten minutes at one attempt every 4 s: no hammering.
  EXPECT_LE(n, 10u * 60 / 4 + 3);
}

TEST_F(BridgeCoreTest, ARefusedSubscriptionIsLoggedAndMakesTheSwitchUnavailable) {
  Make();
  Start();
  core->SetNow(At(now));
  core->Answered(0);
  ASSERT_EQ(client.subscriptions.size(), 2u);
  EXPECT_EQ(client.subscriptions[0].second, "modemswitch/set");
  EXPECT_EQ(client.subscriptions[1].second, "homeassistant/status");
  // The command topic is refused and the Home Assistant topic granted, so the "offline" below can
  // come only from the missing command subscription. The file still says that modemswitch runs.
  core->Subscribed(client.subscriptions[0].first, false);
  core->Subscribed(client.subscriptions[1].first, true);
  EXPECT_EQ(log.Count("refused the subscription to modemswitch/set"), 1) << log.All();
  EXPECT_EQ(Availability(), "offline") << "running modemswitch, but commands cannot arrive";
  // The next connection's subscriptions go through: available again.
  core->Lost("closed");
  Advance(1s);
  Accept();
  EXPECT_EQ(Availability(), "online");
}

TEST_F(BridgeCoreTest, APlannedStopSaysOfflineItselfAndEndsWithinTheSecond) {
  Make();
  Up();
  ASSERT_EQ(Availability(), "online");
  core->Stop(At(now));
  EXPECT_FALSE(core->Finished()) << "waits for the broker to have it";
  Send("ON");
  EXPECT_TRUE(runner.started.empty()) << "a command that comes while the bridge says goodbye is not run";
  ASSERT_FALSE(client.published.empty());
  // A reference into the vector of messages: nothing may be published between here and its last
  // use, or it could dangle. Its id is what the broker's confirmation has to name.
  const auto& last = client.published.back();
  EXPECT_EQ(last.topic, "modemswitch/availability");
  EXPECT_EQ(last.payload, "offline");
  EXPECT_TRUE(last.retain);
  core->Delivered(last.id);
  EXPECT_TRUE(core->Finished());
  EXPECT_EQ(core->ExitCode(), 0);
  EXPECT_FALSE(client.connected) << "a polite disconnection";

  // A broker that never confirms: the end comes anyway, half a second later.
  client = FakeClient();
  Make();
  Up();
  core->Stop(At(now));
  // The limit for the goodbye is checked from both sides: still waiting at 499 ms, ended at 500
  // ms.
  Advance(499ms);
  EXPECT_FALSE(core->Finished());
  Advance(1ms);
  EXPECT_TRUE(core->Finished());

  // While the connection is still being opened (a host that drops packets,
  // a name lookup that hangs): at once.
  client = FakeClient();
  Make();
  Start();
  Advance(3s);
  core->Stop(At(now));
  EXPECT_TRUE(core->Finished());
  // Nothing was accepted, so there is no one to tell "offline"; the open attempt is just given up,
  // with a single disconnection.
  EXPECT_EQ(client.disconnects, 1);
}

// ---- what is published --------------------------------------------------------

TEST_F(BridgeCoreTest, TheStateItsAttributesAndThePortErrorFollowTheFile) {
  Make();
  Up();
  const Topics& t = core->topics();
  EXPECT_EQ(client.Last(t.state), "OFF");
  EXPECT_EQ(client.Last(t.attributes), "{\"since\":\"2026-12-16T18:30:05+03:00\"}");
  EXPECT_EQ(client.Last(t.problem), "OFF");
  EXPECT_EQ(client.Last(t.problemAttributes), "{\"message\":null}");
  EXPECT_EQ(Availability(), "online");
  // Retained, so that a subscriber that connects later gets the present values from the broker at
  // once instead of waiting for the next change.
  for (const auto& m : client.published) EXPECT_TRUE(m.retain) << m.topic;

  state.state.error = "COM-порт указан неверно. Нажмите \"Сброс\" и введите другой порт.";
  core->StateChanged(At(now));
  EXPECT_EQ(client.Last(t.problem), "ON");
  EXPECT_EQ(client.Last(t.problemAttributes),
            "{\"message\":\"COM-порт указан неверно. Нажмите \\\"Сброс\\\" и введите другой порт.\"}");
  EXPECT_EQ(Availability(), "online") << "the switch keeps working, so the user can try again";
  state.state.error.clear();
  state.state.on = true;
  state.state.since = "2026-12-16T18:31:00+03:00";
  core->StateChanged(At(now));
  EXPECT_EQ(client.Last(t.problem), "OFF");
  EXPECT_EQ(client.Last(t.state), "ON");
  EXPECT_EQ(client.Last(t.attributes), "{\"since\":\"2026-12-16T18:31:00+03:00\"}");
  const std::size_t count = client.published.size();
  // The file is read again but gives the same values. Changes are found by comparing with what was
  // published before, so an event without a change costs no messages.
  core->StateChanged(At(now));
  EXPECT_EQ(client.published.size(), count) << "nothing changed, nothing published";
}

TEST_F(BridgeCoreTest, TheFileIsReadAgainShortlyAfterAChange) {
  Make();
  Up();
  // modemswitch closes: the kernel reports the closed file before the hold
  // is gone, so the read at the event still sees it running.
  core->StateChanged(At(now));
  state.state.running = false;
  Advance(99ms);
  EXPECT_EQ(Availability(), "online");
  Advance(1ms);
  EXPECT_EQ(Availability(), "offline") << "the read 100 ms later";
  state.state.running = true;
  // The second round has three reads with three results: at the event it is running, 100 ms later
  // it is not, and 1000 ms after the event (100 + 900) it is running again. Without the last read
  // the switch would stay unavailable until the next change of the file.
  core->StateChanged(At(now));
  state.state.running = false;
  Advance(100ms);
  state.state.running = true;  // a slow start that the first re-read missed
  Advance(900ms);
  EXPECT_EQ(Availability(), "online") << "the read 1 s later";
}

TEST_F(BridgeCoreTest, AFolderThatGoesAndComesBackIsFollowed) {
  Make();
  Up();
  core->FolderGone(At(now));
  EXPECT_EQ(Availability(), "offline");
  EXPECT_EQ(log.Count("the folder /home/ivan/.config/modemswitch/ is gone"), 1) << log.All();
  Send("ON");
  EXPECT_TRUE(runner.started.empty()) << "no request into a folder that is not there";
  // Back with what happened while it was away (a remounted disk, a restored
  // backup): the file is read at once, not at the next change.
  state.state.on = true;
  state.state.since = "2026-12-16T19:00:00+03:00";
  core->FolderBack(At(now));
  EXPECT_EQ(Availability(), "online");
  EXPECT_EQ(client.Last(core->topics().state), "ON") << "read again as the folder is back";
  EXPECT_EQ(log.Count("the folder /home/ivan/.config/modemswitch/ is back"), 1) << log.All();
  // The state file alone disappearing: logged, offline.
  state.present = false;
  // The state is emptied along with present, as for a file with nothing to read; otherwise the
  // fake would go on giving the old values of a file that is gone.
  state.state = platform::LampState{};
  core->StateChanged(At(now));
  EXPECT_EQ(Availability(), "offline");
  EXPECT_EQ(log.Count("lamp-state.txt is gone"), 1) << log.All();
}

TEST_F(BridgeCoreTest, HomeAssistantsBirthOnItsOwnTopicBringsTheRecordsAgain) {
  // Home Assistant sends its birth on homeassistant/status whatever the
  // discovery prefix; only ha_status_topic moves it.
  struct Case {
    const char* name;
    std::string discoveryPrefix;
    std::string haStatusTopic;  // "": the default
    std::string birth;          // where the birth is listened for
    std::string notBirth;       // a topic that must not count as the birth
  };
  const Case cases[] = {
      {"the defaults", "homeassistant", "", "homeassistant/status", "modemswitch/status"},
      {"a discovery prefix of its own", "custom", "", "homeassistant/status", "custom/status"},
      {"a birth topic of its own", "custom", "ha/status", "ha/status", "homeassistant/status"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    client = FakeClient();
    settings.discoveryPrefix = c.discoveryPrefix;
    // settings keeps its values from row to row, and an empty haStatusTopic leaves the field as it
    // is. The row with its own birth topic therefore has to stay last: a row after it that expects
    // the default would still listen on ha/status.
    if (!c.haStatusTopic.empty()) settings.haStatusTopic = c.haStatusTopic;
    Make();
    Up();
    std::vector<std::string> subscribed;
    for (const auto& [id, topic] : client.subscriptions) subscribed.push_back(topic);
    EXPECT_NE(std::find(subscribed.begin(), subscribed.end(), c.birth), subscribed.end()) << ::testing::PrintToString(subscribed);
    EXPECT_EQ(std::find(subscribed.begin(), subscribed.end(), c.notBirth), subscribed.end()) << ::testing::PrintToString(subscribed);
    EXPECT_EQ(core->topics().switchConfig.rfind(c.discoveryPrefix + "/switch/", 0), 0u) << core->topics().switchConfig;
    const int before = client.Count(core->topics().switchConfig);
    ASSERT_EQ(before, 1);
    Receive(c.birth, "offline");
    EXPECT_EQ(client.Count(core->topics().switchConfig), 1);
    // Handed to the core although it did not subscribe to this topic, to show that it compares the
    // topic and does not take any "online" for the birth.
    Receive(c.notBirth, "online");
    EXPECT_EQ(client.Count(core->topics().switchConfig), 1) << "not Home Assistant's birth";
    Receive(c.birth, "online");
    EXPECT_EQ(client.Count(core->topics().switchConfig), 2);
    EXPECT_EQ(client.Count(core->topics().problemConfig), 2);
    EXPECT_EQ(client.Last(core->topics().availability), "online") << "and the state with them";
  }
}

TEST_F(BridgeCoreTest, TheDeviceNameAndClassOfTheSettingsReachTheRecords) {
  struct Case {
    const char* name;
    std::string deviceName;  // device_name in mqtt.ini ("": none)
    DeviceClass deviceClass;
    bool russian;
    std::string shownName;    // the device's name in both records (JSON)
    std::string switchClass;  // the switch's device_class (JSON; "": none)
    std::string problemName;  // the problem sensor's name (JSON)
  };
  const std::string english = "\"modemswitch (relay on an analog modem)\"";
  const std::string russianModel = "\"modemswitch (реле через аналоговый модем)\"";
  const Case cases[] = {
      {"a name and outlet", "Лампа в саду", DeviceClass::Outlet, false, "\"Лампа в саду\"", "\"outlet\"",
       "\"Port error\""},
      {"a name under a Russian locale", "Garden lamp", DeviceClass::Switch, true, "\"Garden lamp\"", "\"switch\"",
       "\"Ошибка порта\""},
      {"the default name", "", DeviceClass::None, false, "\"Modem Switch\"", "", "\"Port error\""},
      {"the default name under a Russian locale", "", DeviceClass::None, true, "\"Модем-выключатель\"", "",
       "\"Ошибка порта\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    client = FakeClient();
    settings.deviceName = c.deviceName;
    settings.deviceClass = c.deviceClass;
    russian = c.russian;
    Make();
    Up();
    const std::string sw = client.Last(core->topics().switchConfig);
    const std::string problem = client.Last(core->topics().problemConfig);
    // JsonValue gives the value as it stands in the JSON, so a string keeps its quotes, null is
    // the bare word and a missing key gives "". The inner call takes out the device object, the
    // outer one its name.
    EXPECT_EQ(JsonValue(JsonValue(sw, "device"), "name"), c.shownName) << sw;
    EXPECT_EQ(JsonValue(JsonValue(problem, "device"), "name"), c.shownName) << problem;
    EXPECT_EQ(JsonValue(sw, "device_class"), c.switchClass) << sw;
    EXPECT_EQ(JsonValue(problem, "device_class"), "\"problem\"") << problem;
    EXPECT_EQ(JsonValue(problem, "name"), c.problemName) << problem;
    EXPECT_EQ(JsonValue(sw, "name"), "null") << "the switch takes the device's name";
    // The model is said in the language of the device's default name.
    EXPECT_EQ(JsonValue(JsonValue(sw, "device"), "model"), c.russian ? russianModel : english) << sw;
  }
}

TEST_F(BridgeCoreTest, AnUpgradeKeepsTheEntityIdOfTheEarlierVersion) {
  struct Case {
    const char* name;
    bool earlierRecord;  // the broker holds the record of a version before 1.1
    std::string entity;  // expected
  };
  const std::string legacy = LegacyUniqueId("/home/ivan/.config/modemswitch");
  const std::string fresh = UniqueId("machine", "00112233445566778899aabbccddeeff");
  const Case cases[] = {{"an upgrade", true, legacy}, {"a new installation", false, fresh}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    client = FakeClient();
    saved.clear();
    // No id has been chosen yet, so the core must first find out whether the broker holds a record
    // of the earlier version.
    entity.clear();
    Make();
    Start();
    core->SetNow(At(now));
    // Up would grant the subscriptions at once and so close the question. Here the retained record
    // has to arrive between the subscription and its confirmation, the order in which the core
    // expects it.
    core->Answered(0);
    ASSERT_EQ(client.subscriptions.size(), 3u);
    const std::string legacyTopic = "homeassistant/switch/" + legacy + "/config";
    EXPECT_EQ(client.subscriptions[0].second, legacyTopic) << "asked for first: its record comes before the last answer";
    EXPECT_EQ(client.Count(core->topics().switchConfig), 0) << "nothing announced before the decision";
    if (c.earlierRecord) Receive(legacyTopic, "{\"unique_id\":\"" + legacy + "\"}", true);
    GrantAll();
    // Compared as a whole list: exactly one save, with the earlier id for an upgrade and the new
    // one otherwise.
    EXPECT_EQ(saved, std::vector<std::string>{c.entity}) << "kept in mqtt-id.ini";
    if (c.earlierRecord) {
      // Home Assistant removes the earlier entity first, which frees its id.
      EXPECT_EQ(client.Count(core->topics().switchConfig), 0) << "not before the hand-over";
      // After an upgrade the new record waits for this time, since two records asking for the same
      // entity id at once would compete for it. A new installation has nothing to free and
      // announces without the wait.
      Advance(BridgeCore::kHandOver);
    }
    const std::string config = client.Last(core->topics().switchConfig);
    EXPECT_NE(config.find("\"default_entity_id\":\"switch." + c.entity + "\""), std::string::npos) << config;
    EXPECT_NE(config.find("\"unique_id\":\"" + fresh + "\""), std::string::npos) << config;
    EXPECT_EQ(client.Last(legacyTopic), c.earlierRecord ? "" : "<none>")
        << "the earlier record goes, so that Home Assistant frees its entity id";
  }
}

// ---- commands -------------------------------------------------------------------

TEST_F(BridgeCoreTest, CommandsRunOneAtATimeAndTheNewestWaitingWins) {
  Make();
  Up();
  Send("ON");
  ASSERT_EQ(runner.started, std::vector<Command>{Command::On});
  // A burst while the first runs: only the last waits.
  for (const char* c : {"OFF", "TOGGLE", "ON", "OFF"}) Send(c);
  EXPECT_EQ(runner.started.size(), 1u) << "one at a time";
  // OFF waits, then TOGGLE, ON and the second OFF each push out the one before: four commands,
  // three replacements.
  EXPECT_EQ(log.Count("replaced by the newer"), 3) << log.All();
  End(100);
  EXPECT_EQ(runner.started, (std::vector<Command>{Command::On, Command::Off})) << "the last command of the burst";
  End(101);
  // Many commands, one after another, each after the last has ended: none
  // is ever dropped.
  for (int i = 0; i < 12; ++i) {
    Send(i % 2 ? "OFF" : "ON");
    // nextPid is the id for the next start, so one less is the run just started.
    End(runner.nextPid - 1);
  }
  // ON and OFF from the first part plus the 12 of the loop.
  EXPECT_EQ(runner.started.size(), 14u);
  EXPECT_EQ(log.Count("dropped"), 0);
}

TEST_F(BridgeCoreTest, AHungRequestToolIsKilledAtItsDeadlineAndTheNextCommandRuns) {
  Make();
  Up();
  Send("ON");
  Send("OFF");
  Advance(BridgeCore::kRequestDeadline - 1ms);
  EXPECT_TRUE(runner.killed.empty());
  Advance(1ms);
  EXPECT_EQ(runner.killed, std::vector<int>{100});
  EXPECT_EQ(log.Count("did not end in 25 s and was killed"), 1) << log.All();
  // The kill alone does not free the place: the waiting OFF starts only when the end of run 100 is
  // reported.
  core->RequestEnded(At(now), 100, RequestEnd{false, 9});
  EXPECT_EQ(runner.started, (std::vector<Command>{Command::On, Command::Off})) << "the waiting command runs";
  EXPECT_EQ(log.Count("killed by signal"), 0) << "said once, at the kill";
  // A stop with a run under way kills it, so that the loop can reap it.
  core->Stop(At(now));
  EXPECT_EQ(runner.killed, (std::vector<int>{100, 101}));
  // The run still counts as under way after the kill, because its end has not been reported.
  // Whoever drives the core needs this id to know which process to wait for.
  EXPECT_EQ(core->RunningRequest(), 101);
}

TEST_F(BridgeCoreTest, ACommandIsRunOnlyWhenTheFileSaysModemswitchRuns) {
  struct Case {
    const char* name;
    bool unreadable;
    bool running;
    bool retained;
    std::string payload;
    bool runs;
    const char* logged;
  };
  const Case cases[] = {
      {"running", false, true, false, "on", true, "command ON: started modemswitch-request"},
      {"the file cannot be read", true, true, false, "ON", false, "command ON ignored: the lamp state cannot be read"},
      {"not running", false, false, false, "OFF", false, "modemswitch is not running: command OFF ignored"},
      {"a retained command", false, true, true, "ON", false, "ignored a retained command"},
      {"an unknown payload", false, true, false, "BLAH", false, "unknown payload \"BLAH\""},
      {"a long payload", false, true, false, std::string(65, 'x'), false, "longer than 64 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    client = FakeClient();
    runner = FakeRunner();
    log = FakeLog();
    state = FakeState();
    Make();
    Up();
    // Changed after Up and without StateChanged, so the core knows of it only if it reads the file
    // when the command comes. A decision from the last published state would run the command in
    // the rows "not running" and "the file cannot be read".
    state.unreadable = c.unreadable;
    state.state.running = c.running;
    Receive(core->topics().command, c.payload, c.retained);
    EXPECT_EQ(runner.started.size(), c.runs ? 1u : 0u);
    EXPECT_EQ(log.Count(c.logged), 1) << log.All();
  }
  runner = FakeRunner();
  runner.fail = true;
  log = FakeLog();
  state = FakeState();
  Make();
  Up();
  Send("TOGGLE");
  EXPECT_EQ(log.Count("command TOGGLE not run: no such file"), 1) << log.All();
  // Had the failed start left the core thinking that a run is under way, this second TOGGLE would
  // wait for an end that cannot come.
  runner.fail = false;
  Send("TOGGLE");
  EXPECT_EQ(runner.started.size(), 1u) << "a failed start leaves nothing behind";
}

// ---- the log's language ------------------------------------------------------------

TEST_F(BridgeCoreTest, UnderARussianLocaleTheCausesAreRussianToo) {
  russian = true;
  // The system's cause of a state file that cannot be read.
  Make();
  Up();
  state.unreadable = true;
  core->StateChanged(At(now));
  // The fake's status carries the English text, yet the log must have the Russian one: the cause
  // has to be worded from the error number, not copied from the status.
  EXPECT_EQ(log.Count("файл состояния нельзя прочитать: open lamp-state.txt: нет прав доступа"), 1) << log.All();
  EXPECT_EQ(log.Count("Permission denied"), 0) << log.All();
  // The broker's reason for a refusal.
  client = FakeClient();
  log = FakeLog();
  state = FakeState();
  Make();
  Start();
  core->SetNow(At(now));
  core->Answered(0x88);
  EXPECT_EQ(log.Count("брокер broker.lan:1883 не принял подключение: сервер недоступен (0x88)"), 1) << log.All();
  // --check's line about modemswitch.
  client = FakeClient();
  log = FakeLog();
  Make(CoreSetup::Mode::Check);
  Start();
  Accept();
  ASSERT_GE(log.reports.size(), 3u);
  EXPECT_EQ(log.reports[2], "modemswitch: запущен, лампа выключена");
}

// ---- --check and --remove ----------------------------------------------------------

TEST_F(BridgeCoreTest, CheckReportsWhatItSeesAndEnds) {
  state.state.on = true;
  state.state.error = "COM-порт";
  Make(CoreSetup::Mode::Check);
  Start();
  // Checked between Start and the answer: nothing may be asked of a broker that has not accepted
  // the connection.
  EXPECT_TRUE(client.subscriptions.empty());
  Accept();
  EXPECT_TRUE(core->Finished());
  EXPECT_EQ(core->ExitCode(), 0);
  const std::vector<std::string> expected = {"connected to broker.lan:1883",
                                             "folder: /home/ivan/.config/modemswitch/",
                                             "modemswitch: running, lamp on",
                                             "error: COM-порт",
                                             "state topic: modemswitch/state",
                                             "command topic: modemswitch/set",
                                             "availability topic: modemswitch/availability",
                                             "discovery topic: " + core->topics().switchConfig};
  EXPECT_EQ(log.reports, expected);
  // A check may run beside the working service, so a message from it could overwrite what the
  // service has published.
  EXPECT_TRUE(client.published.empty()) << "a check announces nothing";

  client = FakeClient();
  log = FakeLog();
  Make(CoreSetup::Mode::Check);
  Start();
  // The broker does not answer at all. Unlike the service, which would try again, a one-time run
  // gives up here with its own exit code and a single report.
  Advance(BridgeCore::kOneShotTimeout);
  EXPECT_TRUE(core->Finished());
  EXPECT_EQ(core->ExitCode(), kExitUnreachable);
  ASSERT_EQ(log.reports.size(), 1u);
  EXPECT_EQ(log.reports[0], "not connected: the broker at broker.lan:1883 did not answer in 10 s");
}

TEST_F(BridgeCoreTest, RemoveClearsEveryRetainedTopicOfTheRelayAndWaitsForTheBroker) {
  Make(CoreSetup::Mode::Remove);
  Start();
  Accept();
  const Topics& t = core->topics();
  std::map<std::string, std::string> cleared;
  for (const auto& m : client.published) {
    EXPECT_TRUE(m.retain) << m.topic;
    cleared[m.topic] = m.payload;
  }
  for (const std::string& topic : {t.switchConfig, t.problemConfig, t.legacyConfig, t.state, t.attributes, t.problem,
                                   t.problemAttributes, t.availability})
    EXPECT_EQ(cleared.count(topic) ? cleared[topic] : "<none>", "") << topic;
  EXPECT_FALSE(core->Finished()) << "not before the broker has them";
  // Confirms every message but the last. Written as i + 1 < size() because size() - 1 would wrap
  // round to a huge number for an empty list.
  for (std::size_t i = 0; i + 1 < client.published.size(); ++i) core->Delivered(client.published[i].id);
  EXPECT_FALSE(core->Finished());
  core->Delivered(client.published.back().id);
  EXPECT_TRUE(core->Finished());
  EXPECT_EQ(core->ExitCode(), 0);
}

// Messages the client did not take leave the topics as they were: --remove
// says so and exits with the code of "not connected", never "removed".
TEST_F(BridgeCoreTest, RemoveWhoseMessagesAreNotTakenIsNoRemoval) {
  Make(CoreSetup::Mode::Remove);
  Start();
  // Set after the connection was opened and before it is accepted: the broker is there and
  // answers, and the messages alone fail.
  client.refusePublish = true;
  Accept();
  EXPECT_TRUE(core->Finished());
  EXPECT_EQ(core->ExitCode(), kExitUnreachable);
  for (const std::string& line : log.reports) {
    // rfind with position 0 looks only at the start of the line, so this says that no report
    // begins with "cleared: ".
    EXPECT_NE(line.rfind("cleared: ", 0), 0u) << line;
    EXPECT_EQ(line.find("is removed"), std::string::npos) << line;
  }
  ASSERT_FALSE(log.reports.empty());
  EXPECT_NE(log.reports.back().find("is not removed"), std::string::npos) << log.reports.back();
}

}  // namespace
}  // namespace mqtt_bridge
