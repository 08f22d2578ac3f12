#pragma once
// modemswitch-web's settings: the file web.ini in modemswitch's files folder,
// section [web]. Every key is optional:
//
//   [web]
//   listen=0.0.0.0:8080
//   certfile=/home/ivan/.config/modemswitch/web.crt
//   keyfile=/home/ivan/.config/modemswitch/web.key
//   password_hash=$y$j9T$...      (written by --set-password)
//   token_hash=sha256:...         (written by --new-token)
//
// Without a password the page listens on the loopback address only. A file
// that holds a hash must be private to its owner.

#include <optional>
#include <string>

#include <sys/socket.h>

#include "platform/status.h"

namespace web {

constexpr const char* kSettingsFileName = "web.ini";
constexpr const char* kSettingsSection = "web";
constexpr int kDefaultPort = 8080;

// An address and port to listen on: "127.0.0.1:8080", "[::1]:8080",
// "0.0.0.0:8080", "localhost:8080", or a port alone (":8080" or "8080") on
// the loopback address. Numbers only; no name is looked up.
struct ListenAddress {
  std::string text;  // as the user wrote it, for messages
  sockaddr_storage address{};
  socklen_t length = 0;
  bool loopback = false;
  int port = kDefaultPort;
};
std::optional<ListenAddress> ParseListen(const std::string& text);
// 127.0.0.1 on the default port.
ListenAddress DefaultListen();

struct Settings {
  ListenAddress listen = DefaultListen();
  std::string certFile;  // both or neither: HTTPS
  std::string keyFile;
  std::string passwordHash;  // empty: no password set
  std::string tokenHash;     // empty: no API token
  bool Tls() const { return !certFile.empty(); }
};

struct LoadedSettings {
  bool ok = false;
  Settings settings;
  std::string error;  // why the file was refused, a whole sentence
};

// The settings from the text of web.ini (path for messages). modeBits are
// the file's permission bits: a file that holds a hash and that the group or
// others can read is refused.
LoadedSettings SettingsFromText(const std::string& text, unsigned modeBits, const std::string& path, bool russian);

// Reads folder + web.ini (folder ends in "/"). A missing file gives the
// defaults; a file that exists and cannot be read is an error.
LoadedSettings LoadSettings(const std::string& folder, bool russian);

// Stores key=value in folder's web.ini, creating the file private to its
// owner (mode 0600) and making an existing one private before a secret goes
// into it.
platform::Status StoreSetting(const std::string& folder, const char* key, const std::string& value);

}  // namespace web
