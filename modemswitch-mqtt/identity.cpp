#include "modemswitch-mqtt/identity.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>

#include "modemswitch-mqtt/bridge_logic.h"
#include "platform/common/ini_file.h"
#include "platform/posix/file_replacement.h"
#include "platform/posix/posix_error.h"

namespace mqtt_bridge {

namespace {

constexpr const char* kSection = "identity";

bool IsHex(const std::string& text, std::size_t length) {
  if (text.size() != length) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

bool ValidEntity(const std::string& entity) { return entity.rfind("modemswitch_", 0) == 0 && IsHex(entity.substr(12), 16); }

}  // namespace

std::string FormatIdentity(const std::string& instance, const std::string& entity) {
  std::string text = std::string("[") + kSection + "]\ninstance=" + instance + "\n";
  if (!entity.empty()) text += "entity=" + entity + "\n";
  return text;
}

bool ParseIdentity(const std::string& text, std::string& instance, std::string& entity) {
  const auto i = platform::ini::FindValue(text, kSection, "instance");
  if (!i || !IsHex(*i, 32)) return false;
  instance = *i;
  const auto e = platform::ini::FindValue(text, kSection, "entity");
  entity = e && ValidEntity(*e) ? *e : std::string();
  return true;
}

std::string ReadMachineId() {
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    const platform::files::LoadedFile file = platform::files::LoadFile(path, false);
    if (file.kind != platform::files::LoadedFile::Kind::Regular) continue;
    std::string id;
    for (char c : file.content)
      if (c != '\n' && c != '\r' && c != ' ') id += c;
    if (!id.empty() && id.size() <= 128) return id;
  }
  return {};
}

platform::Status LoadIdentity(const std::string& folder, const std::string& machineId,
                              const std::string& canonicalFolder, bool create, Identity& out) {
  const std::string path = folder + kIdentityFileName;
  const platform::files::LoadedFile file = platform::files::LoadFile(path, false);
  out = Identity{};
  out.legacyId = LegacyUniqueId(canonicalFolder);
  if (file.kind == platform::files::LoadedFile::Kind::Unusable) return file.error;
  if (file.kind == platform::files::LoadedFile::Kind::Regular) {
    if (!ParseIdentity(file.content, out.instance, out.entity))
      return platform::Status::Invalid(platform::Status::Fault::BadContent, path,
                                       "no valid instance id (32 hex digits) in section [identity]");
  } else {
    if (!create) return file.error;
    unsigned char random[16];
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
      return platform::PosixError("getrandom", errno);
    for (unsigned char b : random) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02x", b);
      out.instance += hex;
    }
    platform::Status written = platform::files::ReplaceFile(file, FormatIdentity(out.instance, ""));
    if (!written.ok()) return written;
  }
  out.uniqueId = UniqueId(machineId, out.instance);
  return platform::Status::Ok();
}

std::string ClientId(const Identity& identity, const std::string& canonicalFolder, bool oneShot) {
  // 11 characters of prefix and 12 of the hash's 16 hex digits; the last
  // one is an "x" for a one-shot run, never a hex digit of the service's.
  const std::string hash = identity.uniqueId.empty() ? Hash16(canonicalFolder) : identity.uniqueId.substr(12);
  return "modemswitch" + (oneShot ? hash.substr(0, 11) + "x" : hash.substr(0, 12));
}

platform::Status SaveEntity(const std::string& folder, const Identity& identity) {
  const platform::files::LoadedFile file = platform::files::LoadFile(folder + kIdentityFileName, false);
  return platform::files::ReplaceFile(file, FormatIdentity(identity.instance, identity.entity));
}

}  // namespace mqtt_bridge
