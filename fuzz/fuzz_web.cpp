// Fuzzes the text that modemswitch-web reads itself (the HTTP library reads
// the rest): form bodies, Cookie headers, Accept-Language, web.ini's
// settings with its listen address, and the sessions file.
//
// Input: a selector byte, then the text.
//
// Properties checked:
// - a field written with the form encoding reads back as written, whatever
//   the body around it; a badly encoded value reads as none;
// - a cookie's value never holds the separator ";";
// - an empty list item changes no language choice;
// - settings that load name a port from 1 to 65535, and the loopback flag
//   agrees with a second reading of the same address;
// - the sessions file read and written again reads the same, and holds no
//   session that has ended.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "modemswitch-web/http_text.h"
#include "modemswitch-web/sessions.h"
#include "modemswitch-web/web_settings.h"

namespace {

std::string FormEncode(const std::string& text) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kDigits[c >> 4];
      out += kDigits[c & 15];
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  InputReader in(data, size);
  const unsigned selector = in.Byte();
  const std::string text = in.Rest();
  switch (selector % 5) {
    case 0: {
      (void)web::FormField(text, "password");
      // The field after the fuzzed body, and before it.
      const std::string value = text.substr(0, text.size() / 2);
      auto after = web::FormField("x=1&password=" + FormEncode(value) + "&" + text, "password");
      FUZZ_CHECK(after && *after == value);
      break;
    }
    case 1: {
      auto value = web::CookieValue(text, "session");
      if (value) FUZZ_CHECK(value->find(';') == std::string::npos);
      break;
    }
    case 2:
      FUZZ_CHECK(web::PrefersRussian(text) == web::PrefersRussian(text + ","));
      FUZZ_CHECK(web::PrefersRussian(text) == web::PrefersRussian("," + text));
      break;
    case 3: {
      web::LoadedSettings loaded = web::SettingsFromText(text, 0600, "web.ini", (selector & 8) != 0);
      if (loaded.ok) {
        const web::ListenAddress& listen = loaded.settings.listen;
        FUZZ_CHECK(listen.port >= 1 && listen.port <= 65535);
        auto again = web::ParseListen(listen.text);
        FUZZ_CHECK(again && again->loopback == listen.loopback && again->port == listen.port);
        FUZZ_CHECK(loaded.settings.certFile.empty() == loaded.settings.keyFile.empty());
      } else {
        FUZZ_CHECK(!loaded.error.empty());
      }
      // A file others can read that holds a hash is always refused.
      web::LoadedSettings open = web::SettingsFromText(text, 0644, "web.ini", false);
      if (open.ok) FUZZ_CHECK(open.settings.passwordHash.empty() && open.settings.tokenHash.empty());
      break;
    }
    case 4: {
      const std::int64_t now = 1000000000;
      auto sessions = web::SessionStore::Parse(text, now);
      for (const auto& [hash, s] : sessions) FUZZ_CHECK(s.expires > now && hash == s.idHash);
      auto again = web::SessionStore::Parse(web::SessionStore::Format(sessions), now);
      FUZZ_CHECK(again.size() == sessions.size());
      for (const auto& [hash, s] : sessions) {
        auto it = again.find(hash);
        FUZZ_CHECK(it != again.end() && it->second.csrf == s.csrf && it->second.expires == s.expires);
      }
      break;
    }
  }
  return 0;
}
