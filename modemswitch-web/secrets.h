#pragma once
// The page's secrets: random numbers from the system's generator, the
// password's hash (yescrypt through libxcrypt's crypt), the API token's
// hash (SHA-256 through GnuTLS: the token is 256 random bits, so a fast
// hash does) and comparisons that take the same time whatever they find.

#include <optional>
#include <string>
#include <string_view>

namespace web {

// bytes random bytes as lower-case hex (2 * bytes characters), from
// getrandom(); nothing when the system gives none.
std::optional<std::string> RandomHex(std::size_t bytes);

// A yescrypt hash of password with a new random salt ("$y$..."), or nothing
// when libxcrypt refuses.
std::optional<std::string> HashPassword(const std::string& password);
// Whether password matches hash (made by HashPassword or any crypt method
// libxcrypt knows).
bool CheckPassword(const std::string& password, const std::string& hash);

// "sha256:" and the token's SHA-256 in hex.
std::string TokenHash(std::string_view token);
bool CheckToken(std::string_view token, const std::string& hash);

// a == b, in a time that depends only on their lengths.
bool SameText(std::string_view a, std::string_view b);

}  // namespace web
