/*
 * Makes random hex strings, hashes passwords and tokens, and checks either against a stored hash.
 * Both checks compute the hash again from what was given and end in SameText, so the time of a
 * comparison does not show where two hashes differ. Nothing is kept between calls, and a failure
 * comes back as nullopt or false.
 */
#include "modemswitch-web/secrets.h"

#include <crypt.h>
#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>
#include <sys/random.h>

#include <cerrno>
#include <memory>

namespace web {

namespace {

std::string Hex(const unsigned char* data, std::size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 15];
  }
  return out;
}

}  // namespace

std::optional<std::string> RandomHex(std::size_t bytes) {
  std::string raw(bytes, '\0');
  std::size_t got = 0;
  while (got < bytes) {
    const ssize_t n = ::getrandom(raw.data() + got, bytes - got, 0);
    // A signal may interrupt the call before it gives anything; that is no failure, so the same
    // request goes again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    // One call may give fewer bytes than asked, so the next goes on behind those already there.
    got += static_cast<std::size_t>(n);
  }
  return Hex(reinterpret_cast<const unsigned char*>(raw.data()), bytes);
}

std::optional<std::string> HashPassword(const std::string& password) {
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  // No random bytes given: libxcrypt takes them from the system's generator.
  if (!::crypt_gensalt_rn("$y$", 0, nullptr, 0, setting, sizeof setting)) return std::nullopt;
  // crypt_data takes tens of kilobytes, so it lives on the heap and not on the stack.
  auto data = std::make_unique<crypt_data>();
  const char* hash = ::crypt_rn(password.c_str(), setting, data.get(), sizeof *data);
  if (!hash || hash[0] != '$') return std::nullopt;
  return std::string(hash);
}

bool CheckPassword(const std::string& password, const std::string& hash) {
  if (hash.empty() || hash[0] != '$') return false;
  auto data = std::make_unique<crypt_data>();
  // The stored hash serves as the setting too: its method, cost and salt lead the text, so the
  // right password gives the same text again.
  const char* made = ::crypt_rn(password.c_str(), hash.c_str(), data.get(), sizeof *data);
  return made && made[0] == '$' && SameText(made, hash);
}

std::string TokenHash(std::string_view token) {
  unsigned char digest[32];
  gnutls_hash_fast(GNUTLS_DIG_SHA256, token.data(), token.size(), digest);
  return "sha256:" + Hex(digest, sizeof digest);
}

bool CheckToken(std::string_view token, const std::string& hash) {
  if (hash.empty() || token.empty()) return false;
  return SameText(TokenHash(token), hash);
}

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // XOR gives 0 only for equal bytes and OR keeps any difference: 'a' against 'b' gives 3, and
  // diff stays non-zero to the end.
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace web
