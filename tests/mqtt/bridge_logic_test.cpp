// modemswitch-mqtt's logic: the command line, mqtt.ini, command payloads,
// the discovery record and the reconnection delays.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modemswitch-mqtt/bridge_config.h"
#include "modemswitch-mqtt/bridge_logic.h"

namespace mqtt_bridge {
namespace {

TEST(MqttCommandLine, OptionsAndTheirErrors) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    std::string host;  // expected when ok ("" = not given)
    int port;          // 0 = not given
    std::string user;
  };
  const Case cases[] = {
      {{}, true, "", 0, ""},
      {{"-h", "broker.lan", "-p", "8883", "-u", "lamp"}, true, "broker.lan", 8883, "lamp"},
      {{"--host=broker", "--port=1", "--username=x"}, true, "broker", 1, "x"},
      {{"--port", "65535"}, true, "", 65535, ""},
      {{"-p", "0"}, false, "", 0, ""},
      {{"-p", "65536"}, false, "", 0, ""},
      {{"-p", "+80"}, false, "", 0, ""},
      {{"-p", "99999999999999999999"}, false, "", 0, ""},
      {{"-p", ""}, false, "", 0, ""},
      {{"-h"}, false, "", 0, ""},  // -h is the host, as in mosquitto's clients
      {{"-h", ""}, false, "", 0, ""},
      {{"--folder"}, false, "", 0, ""},
      {{"--folder", ""}, false, "", 0, ""},
      {{"--check=yes"}, false, "", 0, ""},
      {{"--password", "x"}, false, "", 0, ""},  // no password on a command line
      {{"stray"}, false, "", 0, ""},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const auto& a : c.args) name += "[" + a + "]";
    ParsedCommandLine parsed = ParseCommandLine(c.args);
    ASSERT_EQ(parsed.ok, c.ok) << name << ": " << parsed.error;
    if (!c.ok) {
      EXPECT_FALSE(parsed.error.empty()) << name;
      continue;
    }
    EXPECT_EQ(parsed.line.host.value_or(""), c.host) << name;
    EXPECT_EQ(parsed.line.port.value_or(0), c.port) << name;
    EXPECT_EQ(parsed.line.username.value_or(""), c.user) << name;
  }
  EXPECT_EQ(ParseCommandLine({"--check", "--folder", "/x"}).line.action, CommandLine::Action::Check);
  EXPECT_EQ(*ParseCommandLine({"--check", "--folder", "/x"}).line.folder, "/x");
  EXPECT_EQ(ParseCommandLine({"--help"}).line.action, CommandLine::Action::Help);
}

TEST(MqttSettings, FileValuesDefaultsAndOverrides) {
  LoadedSettings none = SettingsFromText("", 0644, "mqtt.ini");
  ASSERT_TRUE(none.ok);
  EXPECT_EQ(none.settings.host, "localhost");
  EXPECT_EQ(none.settings.port, 1883);
  EXPECT_EQ(none.settings.topicPrefix, "modemswitch");
  EXPECT_EQ(none.settings.discoveryPrefix, "homeassistant");
  EXPECT_FALSE(none.settings.password);

  LoadedSettings full = SettingsFromText(
      "[mqtt]\r\nhost = 10.0.0.2\r\nport=8883\r\nusername=lamp\r\npassword=\"s3 cret\"\r\ncafile=/etc/ca.pem\r\n"
      "topic_prefix=house/lamp\r\ndiscovery_prefix=ha\r\n[other]\r\nhost=no\r\n",
      0600, "mqtt.ini");
  ASSERT_TRUE(full.ok) << full.error;
  EXPECT_EQ(full.settings.host, "10.0.0.2");
  EXPECT_EQ(full.settings.port, 8883);
  EXPECT_EQ(full.settings.username, "lamp");
  EXPECT_EQ(full.settings.password.value_or("?"), "s3 cret");
  EXPECT_EQ(full.settings.caFile, "/etc/ca.pem");
  EXPECT_EQ(full.settings.topicPrefix, "house/lamp");
  EXPECT_EQ(full.settings.discoveryPrefix, "ha");

  CommandLine line;
  line.host = "other";
  line.port = 1884;
  Settings s = full.settings;
  ApplyOverrides(line, s);
  EXPECT_EQ(s.host, "other");
  EXPECT_EQ(s.port, 1884);
  EXPECT_EQ(s.username, "lamp") << "what the command line does not give stays from the file";
}

TEST(MqttSettings, APasswordOthersCanReadIsRefusedAndSaysWhy) {
  struct Case {
    const char* text;
    unsigned mode;
    bool ok;
  };
  const Case cases[] = {
      {"[mqtt]\npassword=x\n", 0600, true},
      {"[mqtt]\npassword=x\n", 0400, true},
      {"[mqtt]\npassword=x\n", 0640, false},
      {"[mqtt]\npassword=x\n", 0604, false},
      {"[mqtt]\npassword=x\n", 0644, false},
      {"[mqtt]\npassword=\n", 0644, false},  // an empty password is still one
      {"[mqtt]\nusername=x\n", 0644, true},  // nothing secret in it
      {"[other]\npassword=x\n", 0644, true},  // not the bridge's section
  };
  for (const Case& c : cases) {
    LoadedSettings loaded = SettingsFromText(c.text, S_IFREG | c.mode, "/home/ivan/.config/modemswitch/mqtt.ini");
    EXPECT_EQ(loaded.ok, c.ok) << c.text << " mode " << std::oct << c.mode;
    if (!c.ok) {
      EXPECT_NE(loaded.error.find("other users can read it"), std::string::npos) << loaded.error;
      EXPECT_NE(loaded.error.find("chmod 600 '/home/ivan/.config/modemswitch/mqtt.ini'"), std::string::npos)
          << loaded.error;
    }
  }
}

TEST(MqttSettings, BadValuesAreRefusedWithTheirName) {
  const std::pair<const char*, const char*> cases[] = {
      {"[mqtt]\nport=0\n", "port"},
      {"[mqtt]\nport=1883x\n", "port"},
      {"[mqtt]\nport=\n", "port"},
      {"[mqtt]\nhost=\n", "host"},
      {"[mqtt]\ntopic_prefix=a/#\n", "topic_prefix"},
      {"[mqtt]\ntopic_prefix=+\n", "topic_prefix"},
      {"[mqtt]\ntopic_prefix=/lamp\n", "topic_prefix"},
      {"[mqtt]\ntopic_prefix=lamp/\n", "topic_prefix"},
      {"[mqtt]\ntopic_prefix=\n", "topic_prefix"},
      {"[mqtt]\ndiscovery_prefix=home#\n", "discovery_prefix"},
  };
  for (const auto& [text, what] : cases) {
    LoadedSettings loaded = SettingsFromText(text, 0600, "mqtt.ini");
    EXPECT_FALSE(loaded.ok) << text;
    EXPECT_NE(loaded.error.find(what), std::string::npos) << text << ": " << loaded.error;
  }
}

TEST(MqttPayload, CommandsAndWhatIsIgnored) {
  const std::pair<std::string, std::optional<Command>> cases[] = {
      {"ON", Command::On},        {"OFF", Command::Off},   {"TOGGLE", Command::Toggle},
      {"on", Command::On},        {"Off", Command::Off},   {" ON\r\n", Command::On},
      {"", std::nullopt},         {"ONN", std::nullopt},   {"O N", std::nullopt},
      {"1", std::nullopt},        {"true", std::nullopt},  {std::string("ON\0", 3), std::nullopt},
      {"{\"state\":\"ON\"}", std::nullopt},
      {std::string(kMaxPayloadBytes + 1, ' ') + "ON", std::nullopt},
  };
  for (const auto& [payload, expected] : cases) {
    ParsedCommand parsed = ParseCommand(payload);
    EXPECT_EQ(parsed.command, expected) << "[" << Printable(payload) << "]";
    if (!expected) {
      EXPECT_FALSE(parsed.why.empty()) << "[" << Printable(payload) << "]";
    }
  }
  EXPECT_STREQ(CommandVerb(Command::On), "on");
  EXPECT_STREQ(CommandVerb(Command::Off), "off");
  EXPECT_STREQ(CommandVerb(Command::Toggle), "toggle");
  // A log line never carries control bytes or a whole flood.
  EXPECT_EQ(Printable(std::string("a\nb\x01\\", 5)), "a\\x0ab\\x01\\x5c");
  EXPECT_EQ(Printable(std::string(1000, 'x')), std::string(32, 'x') + "...");
}

TEST(MqttDiscovery, TheRecordNamesTheTopicsAndTheDevice) {
  std::string id = UniqueId("/home/ivan/.config/modemswitch");
  Topics t = MakeTopics("house/\"lamp\"", "homeassistant", id);
  EXPECT_EQ(t.state, "house/\"lamp\"/state");
  EXPECT_EQ(t.command, "house/\"lamp\"/set");
  EXPECT_EQ(t.availability, "house/\"lamp\"/availability");
  EXPECT_EQ(t.discovery, "homeassistant/switch/" + id + "/config");
  std::string json = DiscoveryConfig(t, id, "1.2.3");
  for (const std::string& part :
       {"\"unique_id\":\"" + id + "\"", std::string("\"command_topic\":\"house/\\\"lamp\\\"/set\""),
        std::string("\"state_topic\":\"house/\\\"lamp\\\"/state\""),
        std::string("\"availability_topic\":\"house/\\\"lamp\\\"/availability\""),
        std::string("\"sw_version\":\"1.2.3\""), "\"identifiers\":[\"" + id + "\"]"})
    EXPECT_NE(json.find(part), std::string::npos) << part << " in " << json;
  EXPECT_EQ(JsonString("a\"b\\c\n\x01"), "\"a\\\"b\\\\c\\n\\u0001\"");
}

TEST(MqttDiscovery, TheUniqueIdBelongsToTheFolder) {
  // The same folder gives the same id in every build and on every machine:
  // Home Assistant keeps the entity's history and settings under it.
  EXPECT_EQ(UniqueId("/home/ivan/.config/modemswitch"), UniqueId("/home/ivan/.config/modemswitch"));
  EXPECT_EQ(UniqueId(""), "modemswitch_cbf29ce484222325");  // FNV-1a's offset basis: the hash is not std::hash
  EXPECT_NE(UniqueId("/home/ivan/.config/modemswitch"), UniqueId("/home/olga/.config/modemswitch"));
}

TEST(MqttBackoff, DoublesUpToHalfAMinuteAndStartsOverAfterAConnection) {
  Backoff b;
  std::vector<long> seconds;
  for (int i = 0; i < 8; ++i) seconds.push_back(static_cast<long>(b.Next().count() / 1000));
  EXPECT_EQ(seconds, (std::vector<long>{1, 2, 4, 8, 16, 30, 30, 30}));
  b.Reset();
  EXPECT_EQ(b.Next().count(), 1000);
}

}  // namespace
}  // namespace mqtt_bridge
