#include <gtest/gtest.h>

#include <string>

#include "modemswitch-web/http_text.h"
#include "modemswitch-web/page.h"
#include "modemswitch-web/secrets.h"
#include "modemswitch-web/sessions.h"
#include "modemswitch-web/web_settings.h"

namespace web {
namespace {

TEST(WebListen, AddressesAndTheLoopback) {
  struct Case {
    const char* text;
    bool valid;
    bool loopback;
    int port;
  } cases[] = {
      {"127.0.0.1:8080", true, true, 8080},   {"127.9.9.9:1", true, true, 1},
      {"localhost:9000", true, true, 9000},   {":8081", true, true, 8081},
      {"8082", true, true, 8082},             {"[::1]:8080", true, true, 8080},
      {"0.0.0.0:8080", true, false, 8080},    {"192.168.1.5:80", true, false, 80},
      {"[::]:8080", true, false, 8080},       {"128.0.0.1:80", true, false, 80},
      {"127.0.0.1:0", false, false, 0},       {"127.0.0.1:65536", false, false, 0},
      {"127.0.0.1:80x", false, false, 0},     {"::1:8080", false, false, 0},
      {"[::1]8080", false, false, 0},         {"example.org:80", false, false, 0},
      {"", false, false, 0},                  {"127.0.0.1:", false, false, 0},
  };
  for (const Case& c : cases) {
    auto parsed = ParseListen(c.text);
    ASSERT_EQ(parsed.has_value(), c.valid) << c.text;
    if (!parsed) continue;
    EXPECT_EQ(parsed->loopback, c.loopback) << c.text;
    EXPECT_EQ(parsed->port, c.port) << c.text;
  }
}

TEST(WebSettings, AHashInAFileOthersCanReadIsRefused) {
  const std::string text = "[web]\nlisten=0.0.0.0:8080\npassword_hash=$y$j9T$abc$def\n";
  EXPECT_TRUE(SettingsFromText(text, 0600, "web.ini", false).ok);
  for (unsigned mode : {0640u, 0604u, 0644u}) {
    LoadedSettings loaded = SettingsFromText(text, mode, "web.ini", false);
    EXPECT_FALSE(loaded.ok) << std::oct << mode;
    EXPECT_NE(loaded.error.find("other users can read it"), std::string::npos) << loaded.error;
  }
  // Nothing secret in it: others may read it.
  EXPECT_TRUE(SettingsFromText("[web]\nlisten=127.0.0.1:8000\n", 0644, "web.ini", false).ok);
  // A password as such is no hash.
  EXPECT_FALSE(SettingsFromText("[web]\npassword_hash=secret\n", 0600, "web.ini", false).ok);
  EXPECT_FALSE(SettingsFromText("[web]\ncertfile=/a.crt\n", 0600, "web.ini", false).ok);
  EXPECT_FALSE(SettingsFromText("[web]\nlisten=nowhere\n", 0600, "web.ini", false).ok);
}

TEST(WebText, FormFields) {
  struct Case {
    const char* body;
    const char* name;
    const char* value;  // null: none
  } cases[] = {
      {"password=abc", "password", "abc"},
      {"a=1&password=a+b%21&password=second", "password", "a b!"},
      {"password=%D0%BF%D0%B0", "password", "\xD0\xBF\xD0\xB0"},
      {"password=", "password", ""},
      {"password", "password", ""},
      {"passwordx=1", "password", nullptr},
      {"password=%zz", "password", nullptr},
      {"password=%4", "password", nullptr},
      {"", "password", nullptr},
      {"&&&password=x", "password", "x"},
  };
  for (const Case& c : cases) {
    auto value = FormField(c.body, c.name);
    ASSERT_EQ(value.has_value(), c.value != nullptr) << c.body;
    if (value) {
      EXPECT_EQ(*value, c.value) << c.body;
    }
  }
}

TEST(WebText, Cookies) {
  EXPECT_EQ(CookieValue("session=abc", "session"), "abc");
  EXPECT_EQ(CookieValue("a=1; session=abc; b=2", "session"), "abc");
  EXPECT_EQ(CookieValue("xsession=1;session=\"q\"", "session"), "q");
  EXPECT_EQ(CookieValue(";;; =; session", "session"), std::nullopt);
  EXPECT_EQ(CookieValue("", "session"), std::nullopt);
}

TEST(WebText, AcceptLanguage) {
  struct Case {
    const char* header;
    bool russian;
  } cases[] = {
      {"ru", true},
      {"ru-RU,ru;q=0.9,en-US;q=0.8,en;q=0.7", true},
      {"en-US,en;q=0.9,ru;q=0.8", false},
      {"en;q=0.5, ru;q=0.6", true},
      {"ru;q=0.5, en;q=0.5", true},  // a tie: the earlier one
      {"en, ru", false},
      {"de-DE,de;q=0.9", false},
      {"*", false},
      {"RU", true},
      {"ru;q=0", false},
      {"ru;q=abc", false},
      {"ru;q=1.5", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(PrefersRussian(c.header), c.russian) << c.header;
}

TEST(WebSecrets, YescryptAndTheTokenHash) {
  auto hash = HashPassword("пароль");
  ASSERT_TRUE(hash);
  EXPECT_EQ(hash->rfind("$y$", 0), 0u) << *hash;
  EXPECT_TRUE(CheckPassword("пароль", *hash));
  EXPECT_FALSE(CheckPassword("пароли", *hash));
  EXPECT_FALSE(CheckPassword("", ""));
  EXPECT_NE(*HashPassword("пароль"), *hash);  // a salt of its own
  auto token = RandomHex(32);
  ASSERT_TRUE(token);
  EXPECT_EQ(token->size(), 64u);
  EXPECT_TRUE(CheckToken(*token, TokenHash(*token)));
  EXPECT_FALSE(CheckToken(*token + "0", TokenHash(*token)));
  EXPECT_FALSE(CheckToken("", ""));
  EXPECT_EQ(TokenHash("abc"), "sha256:ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(WebLimiter, FiveWrongPasswordsAMinuteShutTheAddressOutForLongerEachTime) {
  LoginLimiter limiter;
  const std::string a = "192.168.1.7";
  std::int64_t t = 1000;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(limiter.Failed(a, t + i * 1000), 0);
  EXPECT_EQ(limiter.Wait("192.168.1.8", t), 0);  // per address
  EXPECT_EQ(limiter.Failed(a, t + 4000), 60000);
  EXPECT_EQ(limiter.Wait(a, t + 4000 + 59999), 1);
  t += 4000 + 60000;
  EXPECT_EQ(limiter.Wait(a, t), 0);
  for (int i = 0; i < 4; ++i) limiter.Failed(a, t + i);
  EXPECT_EQ(limiter.Failed(a, t + 4), 120000);  // twice as long
  // Four a minute, spread out, never shut it out.
  LoginLimiter slow;
  for (int i = 0; i < 20; ++i) EXPECT_EQ(slow.Failed(a, i * 16000), 0) << i;
}

TEST(WebSessions, TheFileKeepsHashesAndDropsEndedSessions) {
  SessionStore store;
  std::string id;
  auto session = store.Create(1000, id);
  ASSERT_TRUE(session);
  EXPECT_EQ(id.size(), 64u);  // 256 random bits
  EXPECT_NE(store.Find(id, 1001), nullptr);
  EXPECT_EQ(store.Find(id, 1000 + SessionStore::kLifetimeSeconds), nullptr);  // ended
  std::map<std::string, Session> kept{{session->idHash, *session}};
  const std::string text = SessionStore::Format(kept);
  EXPECT_EQ(text.find(id), std::string::npos) << "the id itself is never written";
  EXPECT_EQ(SessionStore::Parse(text, 1001).size(), 1u);
  EXPECT_EQ(SessionStore::Parse(text, 1000 + SessionStore::kLifetimeSeconds).size(), 0u);
  store.End(id);
  EXPECT_EQ(store.Find(id, 1001), nullptr);
}

TEST(WebSessions, TheFileReaderTakesWhitespaceAndSkipsBrokenLines) {
  const std::string hash = "sha256:" + std::string(64, 'a');
  const std::string csrf(64, 'b');
  const struct {
    std::string line;
    bool kept;
  } cases[] = {
      {hash + " " + csrf + " 5000", true},
      {"\t " + hash + "\t" + csrf + "  5000 \r", true},  // tabs, runs of spaces, a CRLF end
      {hash + " " + csrf, false},                       // a field short
      {hash + " " + csrf + " 5000 extra", false},       // a field too many
      {hash + " " + csrf + " 50x0", false},
      {hash + " " + csrf + " 900", false},              // ended
      {"sha1:" + std::string(64, 'a') + " " + csrf + " 5000", false},
      {hash + " " + std::string(63, 'b') + " 5000", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SessionStore::Parse(c.line, 1000).size(), c.kept ? 1u : 0u) << c.line;
    // Among other lines, and as the last line without its line end.
    EXPECT_EQ(SessionStore::Parse("# a comment\n" + c.line + "\n\n" + c.line, 1000).size(), c.kept ? 1u : 0u) << c.line;
  }
  const std::string two = hash + " " + csrf + " 5000\nsha256:" + std::string(64, 'c') + " " + csrf + " 6000";
  EXPECT_EQ(SessionStore::Parse(two, 1000).size(), 2u);
}

TEST(WebPage, StateJsonAndEscapedText) {
  platform::LampState s;
  EXPECT_EQ(StateJson(s), "{\"state\":\"unknown\",\"running\":false,\"since\":\"\",\"error\":null}");
  s.running = true;
  s.on = true;
  s.since = "2026-12-16T18:30:05+03:00";
  s.error = "COM-порт указан неверно. Нажмите \"Сброс\"";
  EXPECT_EQ(StateJson(s), "{\"state\":\"on\",\"running\":true,\"since\":\"2026-12-16T18:30:05+03:00\",\"error\":"
                          "\"COM-порт указан неверно. Нажмите \\\"Сброс\\\"\"}");
  s.error = "<script>";
  const std::string page = SwitchPage(true, s, "abc");
  EXPECT_EQ(page.find("<script>"), std::string::npos);
  EXPECT_NE(page.find("&lt;script&gt;"), std::string::npos);
  EXPECT_NE(page.find("data-state=\"on\""), std::string::npos);
  EXPECT_NE(page.find(">Включить<"), std::string::npos);
  EXPECT_NE(SwitchPage(false, s, "abc").find(">On<"), std::string::npos);
}

}  // namespace
}  // namespace web
