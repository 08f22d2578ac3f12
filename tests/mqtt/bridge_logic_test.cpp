// modemswitch-mqtt's logic: the command line, mqtt.ini, command payloads,
// the discovery records, the identity and the reconnection delays.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "modemswitch-mqtt/bridge_config.h"
#include "modemswitch-mqtt/bridge_logic.h"
#include "modemswitch-mqtt/identity.h"
#include "tests/mqtt/json_value.h"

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
      {{"--remove=1"}, false, "", 0, ""},
      {{"--password", "x"}, false, "", 0, ""},  // no password on a command line
      {{"stray"}, false, "", 0, ""},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const auto& a : c.args) name += "[" + a + "]";
    ParsedCommandLine parsed = ParseCommandLine(c.args, false);
    ASSERT_EQ(parsed.ok, c.ok) << name << ": " << parsed.error;
    if (!c.ok) {
      EXPECT_FALSE(parsed.error.empty()) << name;
      continue;
    }
    EXPECT_EQ(parsed.line.host.value_or(""), c.host) << name;
    EXPECT_EQ(parsed.line.port.value_or(0), c.port) << name;
    EXPECT_EQ(parsed.line.username.value_or(""), c.user) << name;
  }
  EXPECT_EQ(ParseCommandLine({"--check", "--folder", "/x"}, false).line.action, CommandLine::Action::Check);
  EXPECT_EQ(*ParseCommandLine({"--check", "--folder", "/x"}, false).line.folder, "/x");
  EXPECT_EQ(ParseCommandLine({"--remove"}, false).line.action, CommandLine::Action::Remove);
  EXPECT_EQ(ParseCommandLine({"--help"}, false).line.action, CommandLine::Action::Help);
  // The errors are whole sentences in the user's language.
  EXPECT_EQ(ParseCommandLine({"-p", "0"}, true).error, "неверный порт «0»: нужно число от 1 до 65535");
  EXPECT_EQ(ParseCommandLine({"--bogus"}, false).error, "unknown argument \"--bogus\"");
}

TEST(MqttCommandLine, TheHelpComesFromTheSameTableInBothLanguages) {
  for (bool russian : {false, true}) {
    const std::string help = HelpText(russian);
    for (const char* option : {"--folder", "-h, --host", "-p, --port", "-u, --username", "--check", "--remove",
                               "--help", "--version"})
      EXPECT_NE(help.find(option), std::string::npos) << option << (russian ? " (ru)" : " (en)");
    for (const char* code : {"\n  3  ", "\n  5  "}) EXPECT_NE(help.find(code), std::string::npos) << code;
  }
  EXPECT_NE(HelpText(true).find("Коды завершения"), std::string::npos);
}

TEST(MqttSettings, FileValuesDefaultsAndOverrides) {
  LoadedSettings none = SettingsFromText("", 0644, "mqtt.ini", false);
  ASSERT_TRUE(none.ok);
  EXPECT_EQ(none.settings.host, "localhost");
  EXPECT_EQ(none.settings.Port(), 1883);
  EXPECT_EQ(none.settings.topicPrefix, "modemswitch");
  EXPECT_EQ(none.settings.discoveryPrefix, "homeassistant");
  EXPECT_EQ(none.settings.haStatusTopic, "homeassistant/status");
  EXPECT_FALSE(none.settings.password);
  EXPECT_FALSE(none.settings.tls);
  EXPECT_EQ(none.settings.Port(), 1883);
  EXPECT_EQ(none.settings.deviceClass, DeviceClass::None);

  LoadedSettings full = SettingsFromText(
      "[mqtt]\r\nhost = 10.0.0.2\r\nport=8883\r\nusername=lamp\r\npassword=\"s3 cret\"\r\ncafile=/etc/ca.pem\r\n"
      "topic_prefix=house/lamp\r\ndiscovery_prefix=ha\r\nha_status_topic=ha/status\r\ndevice_name=Лампа в саду\r\n"
      "device_class=outlet\r\ncertfile=/c.pem\r\nkeyfile=/k.pem\r\n[other]\r\nhost=no\r\n",
      0600, "mqtt.ini", false);
  ASSERT_TRUE(full.ok) << full.error;
  EXPECT_EQ(full.settings.host, "10.0.0.2");
  EXPECT_EQ(full.settings.Port(), 8883);
  EXPECT_EQ(full.settings.username, "lamp");
  EXPECT_EQ(full.settings.password.value_or("?"), "s3 cret");
  EXPECT_EQ(full.settings.caFile, "/etc/ca.pem");
  EXPECT_EQ(full.settings.topicPrefix, "house/lamp");
  EXPECT_EQ(full.settings.discoveryPrefix, "ha");
  EXPECT_EQ(full.settings.haStatusTopic, "ha/status") << "Home Assistant's birth topic, whatever the discovery prefix";
  EXPECT_EQ(full.settings.deviceName, "Лампа в саду");
  EXPECT_EQ(full.settings.deviceClass, DeviceClass::Outlet);
  EXPECT_TRUE(full.settings.tls) << "a CA file means TLS";
  EXPECT_EQ(full.settings.Port(), 8883);
  EXPECT_EQ(full.settings.certFile, "/c.pem");
  EXPECT_EQ(full.settings.keyFile, "/k.pem");
  LoadedSettings tls = SettingsFromText("[mqtt]\ntls=yes\n", 0600, "mqtt.ini", false);
  EXPECT_TRUE(tls.settings.tls && tls.settings.caFile.empty()) << "TLS on the system's certificate authorities";

  CommandLine line;
  line.host = "other";
  line.port = 1884;
  Settings s = full.settings;
  ApplyOverrides(line, s);
  EXPECT_EQ(s.host, "other");
  EXPECT_EQ(s.Port(), 1884);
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
    LoadedSettings loaded = SettingsFromText(c.text, S_IFREG | c.mode, "/home/ivan/.config/modemswitch/mqtt.ini", false);
    EXPECT_EQ(loaded.ok, c.ok) << c.text << " mode " << std::oct << c.mode;
    if (!c.ok) {
      EXPECT_NE(loaded.error.find("other users can read it"), std::string::npos) << loaded.error;
      EXPECT_NE(loaded.error.find("chmod 600 '/home/ivan/.config/modemswitch/mqtt.ini'"), std::string::npos)
          << loaded.error;
    }
  }
}

TEST(MqttSettings, BadValuesAreRefusedWithTheirName) {
  const std::pair<std::string, const char*> cases[] = {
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
      {"[mqtt]\nha_status_topic=\n", "ha_status_topic"},
      {"[mqtt]\ntls=maybe\n", "tls"},
      {"[mqtt]\ncertfile=/c.pem\n", "certfile"},
      {"[mqtt]\nkeyfile=/k.pem\n", "keyfile"},
      {"[mqtt]\ndevice_class=light\n", "device_class"},
      {"[mqtt]\ndevice_name=" + std::string(101, 'x') + "\n", "device_name"},
  };
  for (const auto& [text, what] : cases) {
    LoadedSettings loaded = SettingsFromText(text, 0600, "mqtt.ini", false);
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
  }
  EXPECT_TRUE(ParseCommand(std::string(kMaxPayloadBytes + 1, 'x')).tooLong);
  EXPECT_STREQ(CommandVerb(Command::On), "on");
  EXPECT_STREQ(CommandVerb(Command::Off), "off");
  EXPECT_STREQ(CommandVerb(Command::Toggle), "toggle");
  // A log line never carries control bytes or a whole flood.
  EXPECT_EQ(Printable(std::string("a\nb\x01\\", 5)), "a\\x0ab\\x01\\x5c");
  EXPECT_EQ(Printable(std::string(1000, 'x')), std::string(32, 'x') + "...");
}

TEST(MqttDiscovery, TheRecordsFollowHomeAssistantsCurrentConventions) {
  Topics t = MakeTopics("house/\"lamp\"", "ha", "homeassistant/status", "modemswitch_00000000000000aa",
                        "modemswitch_00000000000000bb");
  EXPECT_EQ(t.state, "house/\"lamp\"/state");
  EXPECT_EQ(t.command, "house/\"lamp\"/set");
  EXPECT_EQ(t.availability, "house/\"lamp\"/availability");
  EXPECT_EQ(t.switchConfig, "ha/switch/modemswitch_00000000000000aa/config");
  EXPECT_EQ(t.problemConfig, "ha/binary_sensor/modemswitch_00000000000000aa/problem/config");
  EXPECT_EQ(t.legacyConfig, "ha/switch/modemswitch_00000000000000bb/config");
  EXPECT_EQ(t.haStatus, "homeassistant/status");
  Announcement a;
  a.uniqueId = "modemswitch_00000000000000aa";
  a.entity = "modemswitch_00000000000000bb";
  a.deviceName = "Модем-выключатель";
  a.problemName = "Ошибка порта";
  a.deviceClass = DeviceClass::Outlet;
  a.version = "1.2.3";
  a.supportUrl = "https://modemswitch.example.org";
  const std::string sw = SwitchConfig(t, a);
  const std::string problem = ProblemConfig(t, a);
  struct Case {
    const std::string* json;
    const char* key;
    std::string value;
  };
  const Case cases[] = {
      {&sw, "unique_id", "\"modemswitch_00000000000000aa\""},
      {&sw, "default_entity_id", "\"switch.modemswitch_00000000000000bb\""},
      {&sw, "object_id", ""},  // deprecated in 2025.10, ignored from 2026.4
      {&sw, "name", "null"},
      {&sw, "optimistic", "false"},  // the state is what modemswitch reports, never what was asked
      {&sw, "device_class", "\"outlet\""},
      {&sw, "command_topic", "\"house/\\\"lamp\\\"/set\""},
      {&sw, "json_attributes_topic", "\"house/\\\"lamp\\\"/attributes\""},
      {&sw, "availability_topic", "\"house/\\\"lamp\\\"/availability\""},
      {&sw, "identifiers", "[\"modemswitch_00000000000000aa\"]"},
      {&sw, "origin", "{\"name\":\"modemswitch-mqtt\",\"sw_version\":\"1.2.3\",\"support_url\":\"https://modemswitch.example.org\"}"},
      {&problem, "device_class", "\"problem\""},
      {&problem, "unique_id", "\"modemswitch_00000000000000aa_problem\""},
      {&problem, "default_entity_id", "\"binary_sensor.modemswitch_00000000000000bb_problem\""},
      {&problem, "name", "\"Ошибка порта\""},
      {&problem, "json_attributes_topic", "\"house/\\\"lamp\\\"/problem/attributes\""},
      {&problem, "identifiers", "[\"modemswitch_00000000000000aa\"]"},  // the same device
  };
  for (const Case& c : cases) EXPECT_EQ(JsonValue(*c.json, c.key), c.value) << c.key << " in " << *c.json;
  a.deviceClass = DeviceClass::None;
  EXPECT_EQ(JsonValue(SwitchConfig(t, a), "device_class"), "");
  // The same unique id for the earlier version's record means no record to clear.
  EXPECT_EQ(MakeTopics("p", "ha", "ha/status", "modemswitch_1", "modemswitch_1").legacyConfig, "");
}

TEST(MqttDiscovery, JsonStringsStayValidWhateverTheTextHolds) {
  EXPECT_EQ(JsonString("a\"b\\c\n\x01"), "\"a\\\"b\\\\c\\n\\u0001\"");
  EXPECT_EQ(JsonString("Сброс"), "\"Сброс\"") << "UTF-8 as it is";
  EXPECT_EQ(JsonString("\xcf\xee\xf0\xf2"), "\"\\ufffd\\ufffd\\ufffd\\ufffd\"") << "code page 1251 bytes";
  EXPECT_EQ(JsonString("\xe2\x82"), "\"\\ufffd\\ufffd\"") << "a cut sequence";
  EXPECT_EQ(JsonString("\xed\xa0\x80"), "\"\\ufffd\\ufffd\\ufffd\"") << "a surrogate";
}

TEST(MqttIdentity, TheUniqueIdNeedsTheMachineAndTheInstanceWhole) {
  const std::string machine = "0123456789abcdef0123456789abcdef";
  const std::string instance = "5f0c6a0e4b7d4c1f9a2b3c4d5e6f7081";
  const std::string base = UniqueId(machine, instance);
  EXPECT_EQ(base.size(), 28u);
  EXPECT_EQ(base.rfind("modemswitch_", 0), 0u);
  EXPECT_EQ(UniqueId(machine, instance), base) << "the same on every start and in every build";
  struct Case {
    const char* name;
    std::string machine;
    std::string instance;
  };
  const Case differ[] = {
      {"another machine, the same folder copied", "0123456789abcdef0123456789abcdee", instance},
      {"another instance on the same machine", machine, "5f0c6a0e4b7d4c1f9a2b3c4d5e6f7082"},
      {"the last character of a long machine id", machine + std::string(100, 'x') + "1", instance},
      {"the parts shifted", machine + "5", instance.substr(1)},
  };
  for (const Case& c : differ) EXPECT_NE(UniqueId(c.machine, c.instance), base) << c.name;
  EXPECT_EQ(LegacyUniqueId(""), "modemswitch_cbf29ce484222325") << "FNV-1a's offset basis: as versions before 1.1";
  const std::string longPath = "/home/a-very-long-user-name/" + std::string(200, 'd');
  EXPECT_NE(LegacyUniqueId(longPath + "/one"), LegacyUniqueId(longPath + "/two")) << "the whole path counts";
}

TEST(MqttIdentity, ClientIdsFitAStrictBrokerAndNeverMeet) {
  // MQTT 3.1.1 lets a broker refuse a client id longer than 23 characters or
  // with other characters than letters and digits.
  Identity a, b, none;
  a.uniqueId = UniqueId("machine", "5f0c6a0e4b7d4c1f9a2b3c4d5e6f7081");
  b.uniqueId = UniqueId("other machine", "5f0c6a0e4b7d4c1f9a2b3c4d5e6f7081");
  const std::string folder = "/home/ivan/.config/modemswitch";
  const std::string ids[] = {ClientId(a, folder, false), ClientId(a, folder, true), ClientId(b, folder, false),
                             ClientId(b, folder, true),  ClientId(none, folder, true), ClientId(none, folder + "2", true)};
  for (const std::string& id : ids) {
    EXPECT_LE(id.size(), 23u) << id;
    EXPECT_GE(id.size(), 1u);
    for (char c : id)
      EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) << id;
  }
  for (std::size_t i = 0; i < std::size(ids); ++i)
    for (std::size_t j = i + 1; j < std::size(ids); ++j) EXPECT_NE(ids[i], ids[j]) << i << " and " << j;
  EXPECT_EQ(ClientId(a, "/elsewhere", false), ids[0]) << "the identity decides, not the folder's path";
}

TEST(MqttIdentity, TheFileIsMadeOnceAndKeptThroughAMove) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("mqtt-identity-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "a");
  const std::string a = (root / "a").string() + "/";
  Identity first;
  ASSERT_TRUE(LoadIdentity(a, "machine", a, false, first).ok() == false) << "without create, no file is made";
  EXPECT_FALSE(fs::exists(root / "a" / kIdentityFileName));
  ASSERT_TRUE(LoadIdentity(a, "machine", a, true, first).ok());
  EXPECT_EQ(first.instance.size(), 32u);
  EXPECT_EQ(first.entity, "");
  first.entity = first.uniqueId;
  ASSERT_TRUE(SaveEntity(a, first).ok());
  // Moved: the same identity at another path.
  fs::rename(root / "a", root / "b");
  const std::string b = (root / "b").string() + "/";
  Identity moved;
  ASSERT_TRUE(LoadIdentity(b, "machine", b, true, moved).ok());
  EXPECT_EQ(moved.uniqueId, first.uniqueId);
  EXPECT_EQ(moved.entity, first.uniqueId);
  EXPECT_NE(moved.legacyId, first.legacyId) << "the path's id moved, the identity did not";
  // Copied to another machine: another relay.
  Identity copied;
  ASSERT_TRUE(LoadIdentity(b, "other machine", b, true, copied).ok());
  EXPECT_NE(copied.uniqueId, first.uniqueId);
  // A spoiled file is refused, never replaced by a new identity.
  for (const char* text : {"[identity]\ninstance=xyz\n", "", "[identity]\n"}) {
    std::ofstream(root / "b" / kIdentityFileName) << text;
    Identity spoiled;
    const platform::Status status = LoadIdentity(b, "machine", b, true, spoiled);
    EXPECT_FALSE(status.ok()) << text;
    EXPECT_EQ(status.fault(), platform::Status::Fault::BadContent) << "the content's fault, no system call's: " << text;
  }
  fs::remove(root / "b" / kIdentityFileName);
  fs::create_directory(root / "b" / kIdentityFileName);
  Identity folder;
  EXPECT_FALSE(LoadIdentity(b, "machine", b, true, folder).ok()) << "a folder in the file's place";
  fs::remove_all(root);
}

TEST(MqttSettings, AMissingFileIsTheDefaultsAndAnUnreadableOneIsAnError) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("mqtt-settings-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  const std::string folder = root.string() + "/";
  LoadedSettings missing = LoadSettings(folder, false);
  EXPECT_TRUE(missing.ok) << missing.error;
  EXPECT_EQ(missing.settings.host, "localhost");
  struct Case {
    const char* name;
    void (*make)(const fs::path& path);
  };
  const Case cases[] = {
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }},
      {"a link that loops", [](const fs::path& p) { fs::create_symlink(p, p); }},
      {"a named pipe", [](const fs::path& p) { ::mkfifo(p.c_str(), 0600); }},
  };
  for (const Case& c : cases) {
    const fs::path path = root / kConfigFileName;
    fs::remove_all(path);
    c.make(path);
    LoadedSettings loaded = LoadSettings(folder, false);
    EXPECT_FALSE(loaded.ok) << c.name << ": never the defaults";
    EXPECT_NE(loaded.error.find("mqtt.ini"), std::string::npos) << c.name << ": " << loaded.error;
  }
  fs::remove_all(root);
}

TEST(MqttCheck, TheStateLineSaysWhatTheFileSays) {
  const std::pair<platform::LampState, const char*> cases[] = {
      {{true, true, "", ""}, "running, lamp on"},
      {{true, false, "", ""}, "running, lamp off"},
      {{false, true, "", ""}, "not running"},
      {{false, false, "", ""}, "not running"},
  };
  for (const auto& [state, line] : cases) EXPECT_EQ(CheckStateLine(state), line);
  EXPECT_EQ(CheckStateLine({true, true, "", ""}, true), "запущен, лампа включена");
  EXPECT_EQ(CheckStateLine({false, true, "", ""}, true), "не запущен");
}

TEST(MqttBackoff, DoublesUpToFourSecondsAndStartsOverAfterAConnection) {
  Backoff b;
  std::vector<long> seconds;
  for (int i = 0; i < 8; ++i) seconds.push_back(static_cast<long>(b.Next().count() / 1000));
  EXPECT_EQ(seconds, (std::vector<long>{1, 2, 4, 4, 4, 4, 4, 4}));
  b.Reset();
  EXPECT_EQ(b.Next().count(), 1000);
}

}  // namespace
}  // namespace mqtt_bridge

namespace {

// The topic prefix without topic_prefix: the default folder keeps the topics
// of one relay, every other folder gets its own, and a given prefix wins.
TEST(MqttTopicPrefix, OneRelayKeepsItsTopicsAndEveryOtherFolderGetsItsOwn) {
  using mqtt_bridge::DefaultTopicPrefix;
  const std::string home = "/home/ivan/.config/modemswitch/";
  struct Case {
    const char* folder;
    const char* prefix;
  };
  const Case cases[] = {
      {"/home/ivan/.config/modemswitch/", "modemswitch"},
      {"/home/ivan/.config/modemswitch/kitchen/", "modemswitch-kitchen"},
      {"/home/ivan/.config/modemswitch/big-lamp_2/", "modemswitch-big-lamp_2"},
  };
  for (const Case& c : cases) EXPECT_EQ(DefaultTopicPrefix(c.folder, home), c.prefix) << c.folder;
  // A name that had to be changed carries its hash: "кухня" and "спаль" are
  // both ten bytes that no topic name keeps.
  const std::string kitchen = DefaultTopicPrefix(home + "кухня/", home);
  EXPECT_EQ(kitchen.rfind("modemswitch-__________-", 0), 0u) << kitchen;
  EXPECT_NE(kitchen, DefaultTopicPrefix(home + "спаль/", home));
  EXPECT_EQ(DefaultTopicPrefix(home + "a+b/", home).rfind("modemswitch-a_b-", 0), 0u);

  // Elsewhere: two folders of one name stay apart, and each stays the same.
  const std::string a = DefaultTopicPrefix("/srv/a/kitchen/", home);
  const std::string b = DefaultTopicPrefix("/srv/b/kitchen/", home);
  EXPECT_EQ(a.rfind("modemswitch-kitchen-", 0), 0u) << a;
  EXPECT_EQ(a.size(), std::string("modemswitch-kitchen-").size() + 8) << a;
  EXPECT_NE(a, b);
  EXPECT_EQ(a, DefaultTopicPrefix("/srv/a/kitchen/", home));
  EXPECT_NE(DefaultTopicPrefix("/", home), "modemswitch");
  EXPECT_NE(DefaultTopicPrefix(home, ""), "modemswitch") << "no default folder: no match";
  for (const std::string& p : {a, b, DefaultTopicPrefix("/", home)})
    EXPECT_TRUE(mqtt_bridge::ValidTopicPrefix(p)) << p;
}

TEST(MqttTopicPrefix, AGivenPrefixWinsAndTheDefaultOneIsUsedWithoutIt) {
  const auto without = mqtt_bridge::SettingsFromText("[mqtt]\nhost=h\n", 0600, "mqtt.ini", false, "modemswitch-kitchen");
  EXPECT_EQ(without.settings.topicPrefix, "modemswitch-kitchen");
  const auto with = mqtt_bridge::SettingsFromText("[mqtt]\ntopic_prefix=modemswitch\n", 0600, "mqtt.ini", false,
                                                  "modemswitch-kitchen");
  EXPECT_EQ(with.settings.topicPrefix, "modemswitch");
}

}  // namespace

namespace mqtt_bridge {
namespace {

TEST(MqttLoopWords, EachFailureOfTheLoopIsASentenceInBothLanguages) {
  // The log line names what could not be done before the system's cause:
  // "Permission denied" alone tells a user nothing.
  const std::pair<const char*, platform::Text> cases[] = {
      {"signals", kLoopWords.signals}, {"folder", kLoopWords.folder}, {"wait", kLoopWords.wait}};
  for (const auto& [name, text] : cases) {
    for (bool russian : {false, true}) {
      const std::string line = platform::Say(russian, text, {{"cause", "inotify_add_watch /x: Permission denied"}});
      const std::string suffix = ": inotify_add_watch /x: Permission denied";
      ASSERT_GT(line.size(), suffix.size()) << name << (russian ? " (ru): " : " (en): ") << line;
      EXPECT_EQ(line.substr(line.size() - suffix.size()), suffix) << name << ": the cause closes the line";
      EXPECT_GE(line.size() - suffix.size(), 12u) << name << (russian ? " (ru): " : " (en): ") << line;
    }
  }
}

}  // namespace
}  // namespace mqtt_bridge
