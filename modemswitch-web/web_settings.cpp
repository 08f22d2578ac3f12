#include "modemswitch-web/web_settings.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/common/ini_file.h"
#include "platform/common/messages.h"
#include "platform/common/tcp_port.h"
#include "platform/posix/file_replacement.h"
#include "platform/posix/ini_files.h"
#include "platform/posix/posix_error.h"
#include "platform/posix/private_file.h"
#include "platform/status_words.h"

namespace web {

namespace {

using platform::Say;

// Settings files are small; anything longer is not one.
constexpr std::size_t kMaxSettingsBytes = 64 * 1024;

}  // namespace

std::optional<ListenAddress> ParseListen(const std::string& text) {
  ListenAddress out;
  out.text = text;
  std::string host;
  std::string port;
  if (!text.empty() && text[0] == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') return std::nullopt;
    host = text.substr(1, close - 1);
    port = text.substr(close + 2);
    if (host.find(':') == std::string::npos) return std::nullopt;
  } else {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos) {
      port = text;
    } else {
      host = text.substr(0, colon);
      port = text.substr(colon + 1);
      if (host.find(':') != std::string::npos) return std::nullopt;  // IPv6 needs its brackets
    }
  }
  auto number = platform::ParseTcpPort(port);
  if (!number) return std::nullopt;
  out.port = *number;
  if (host.empty() || host == "localhost") host = "127.0.0.1";
  sockaddr_in v4{};
  sockaddr_in6 v6{};
  if (::inet_pton(AF_INET, host.c_str(), &v4.sin_addr) == 1) {
    v4.sin_family = AF_INET;
    v4.sin_port = htons(static_cast<uint16_t>(out.port));
    std::memcpy(&out.address, &v4, sizeof v4);
    out.length = sizeof v4;
    out.loopback = (ntohl(v4.sin_addr.s_addr) >> 24) == 127;
  } else if (::inet_pton(AF_INET6, host.c_str(), &v6.sin6_addr) == 1) {
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(static_cast<uint16_t>(out.port));
    std::memcpy(&out.address, &v6, sizeof v6);
    out.length = sizeof v6;
    out.loopback = IN6_IS_ADDR_LOOPBACK(&v6.sin6_addr);
  } else {
    return std::nullopt;
  }
  return out;
}

ListenAddress DefaultListen() { return *ParseListen("127.0.0.1:" + std::to_string(kDefaultPort)); }

LoadedSettings SettingsFromText(const std::string& text, unsigned modeBits, const std::string& path, bool russian) {
  LoadedSettings loaded;
  Settings& s = loaded.settings;
  auto value = [&](const char* key) { return platform::ini::FindValue(text, kSettingsSection, key); };
  auto bad = [&](const char* key, const std::string& given, const platform::Text& rule) {
    loaded.error = Say(russian, {"{path}: неверное значение {key}=«{value}» ({rule}).",
                                 "{path}: bad value {key}=\"{value}\" ({rule})."},
                       {{"path", path}, {"key", key}, {"value", given}, {"rule", Say(russian, rule)}});
    return loaded;
  };
  auto password = value("password_hash");
  auto token = value("token_hash");
  if ((password && !password->empty()) || (token && !token->empty())) {
    if (auto refusal = platform::posix::ReadableByOthers(path, modeBits, russian)) {
      loaded.error = *refusal;
      return loaded;
    }
  }
  if (password) {
    // A hash of the crypt family: "$id$...", never a password as such.
    if (!password->empty() && (*password)[0] != '$')
      return bad("password_hash", "...", {"хеш, записанный modemswitch-web --set-password",
                                          "a hash written by modemswitch-web --set-password"});
    s.passwordHash = *password;
  }
  if (token) {
    if (!token->empty() && token->rfind("sha256:", 0) != 0)
      return bad("token_hash", "...", {"хеш, записанный modemswitch-web --new-token",
                                       "a hash written by modemswitch-web --new-token"});
    s.tokenHash = *token;
  }
  if (auto listen = value("listen")) {
    auto address = ParseListen(*listen);
    if (!address)
      return bad("listen", *listen, {"адрес и порт, например 0.0.0.0:8080 или [::]:8080",
                                     "an address and port such as 0.0.0.0:8080 or [::]:8080"});
    s.listen = *address;
  }
  if (auto file = value("certfile")) s.certFile = *file;
  if (auto file = value("keyfile")) s.keyFile = *file;
  if (s.certFile.empty() != s.keyFile.empty())
    return bad(s.certFile.empty() ? "keyfile" : "certfile", s.certFile.empty() ? s.keyFile : s.certFile,
               {"certfile и keyfile задаются вместе", "certfile and keyfile go together"});
  loaded.ok = true;
  return loaded;
}

LoadedSettings LoadSettings(const std::string& folder, bool russian) {
  const std::string path = folder + kSettingsFileName;
  const platform::files::LoadedFile file = platform::files::LoadFile(path, false);
  LoadedSettings loaded;
  if (file.kind == platform::files::LoadedFile::Kind::Missing) {
    loaded.ok = true;
    return loaded;
  }
  if (file.kind != platform::files::LoadedFile::Kind::Regular) {
    loaded.error = Say(russian, {"Файл {path} нельзя прочитать: {cause}.", "Cannot read {path}: {cause}."},
                       {{"path", path}, {"cause", platform::CauseWords(file.error, russian)}});
    return loaded;
  }
  if (file.content.size() > kMaxSettingsBytes) {
    loaded.error = Say(russian, {"Файл {path} слишком велик для файла настроек.", "{path} is too large for a settings file."},
                       {{"path", path}});
    return loaded;
  }
  return SettingsFromText(file.content, file.info.st_mode, path, russian);
}

platform::Status StoreSetting(const std::string& folder, const char* key, const std::string& value) {
  const std::string path = folder + kSettingsFileName;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return platform::PosixError("open " + path, errno);
  struct stat st {};
  const bool shared = ::fstat(fd, &st) == 0 && (st.st_mode & 077) != 0;
  if (shared && ::fchmod(fd, st.st_mode & 07700) != 0) {
    const int error = errno;
    ::close(fd);
    return platform::PosixError("chmod " + path, error);
  }
  ::close(fd);
  return platform::ini::WriteString(path, kSettingsSection, key, &value);
}

}  // namespace web
