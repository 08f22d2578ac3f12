/*
 * Keeps the logged-in sessions in a map by the hash of their id, copied to a file, and counts
 * failed logins per address in memory alone. Create gives the raw id to its caller and stores the
 * hash, so Find and End hash what they get before they look it up. Load fills the map from the
 * file, and a change made by Create, End or EndAll writes the whole map back through Save. The
 * limiter reckons in milliseconds, the sessions in Unix seconds.
 */
#include "modemswitch-web/sessions.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "modemswitch-web/secrets.h"
#include "platform/posix/file_replacement.h"
#include "platform/posix/posix_error.h"

namespace web {

namespace {

bool IsHex(const std::string& text, std::size_t size) {
  if (text.size() != size) return false;
  return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The words of a line, as whitespace parts them.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::size_t at = 0;
  const char* space = " \t\r\v\f";
  while ((at = line.find_first_not_of(space, at)) != std::string::npos) {
    const std::size_t end = line.find_first_of(space, at);
    words.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
    // After the last word end is npos, and a search from there finds nothing, so the loop ends.
    at = end;
  }
  return words;
}

}  // namespace

std::string SessionStore::Format(const std::map<std::string, Session>& sessions) {
  std::string out = "# modemswitch-web sessions: hash of the id, token, end (Unix seconds)\n";
  for (const auto& [hash, s] : sessions) out += s.idHash + " " + s.csrf + " " + std::to_string(s.expires) + "\n";
  return out;
}

std::map<std::string, Session> SessionStore::Parse(const std::string& text, std::int64_t now) {
  std::map<std::string, Session> out;
  for (std::size_t at = 0; at < text.size();) {
    // Without a final newline find gives npos, which min turns into the text's size, so the last
    // line is read like the others.
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::vector<std::string> fields = Words(text.substr(at, end - at));
    at = end + 1;
    if (fields.size() != 3) continue;
    Session s;
    s.idHash = fields[0];
    s.csrf = fields[1];
    const std::string& expires = fields[2];
    if (s.idHash.rfind("sha256:", 0) != 0 || !IsHex(s.idHash.substr(7), 64) || !IsHex(s.csrf, 64)) continue;
    // Eighteen digits stay below the 64-bit limit of about 9.2e18, so stoll cannot overflow and
    // throw.
    if (expires.empty() || expires.size() > 18 ||
        !std::all_of(expires.begin(), expires.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    s.expires = std::stoll(expires);
    if (s.expires <= now) continue;
    out[s.idHash] = s;
    if (out.size() >= kMaxSessions) break;
  }
  return out;
}

platform::Status SessionStore::Load(std::int64_t now) {
  if (path_.empty()) return platform::Status::Ok();
  const platform::files::LoadedFile file = platform::files::LoadFile(path_, false);
  if (file.kind == platform::files::LoadedFile::Kind::Missing) return platform::Status::Ok();
  if (file.kind != platform::files::LoadedFile::Kind::Regular) return file.error;
  // A line takes about 148 bytes (71 for the hash, 64 for the token, 10 for the end, 3
  // separators), so kMaxSessions lines need less than 10 KB and the cut falls far behind them.
  sessions_ = Parse(file.content.substr(0, 64 * 1024), now);
  return platform::Status::Ok();
}

void SessionStore::Save() {
  if (path_.empty()) return;
  // Made private to its owner before anything goes in.
  const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    saveStatus_ = platform::PosixError("open " + path_, errno);
    return;
  }
  ::fchmod(fd, 0600);
  ::close(fd);
  platform::files::LoadedFile old = platform::files::LoadFile(path_, false);
  if (old.kind != platform::files::LoadedFile::Kind::Regular) {
    saveStatus_ = old.error;
    return;
  }
  // A later success replaces an earlier failure, so SaveStatus tells how the last attempt went.
  saveStatus_ = platform::files::ReplaceFile(old, Format(sessions_));
}

std::optional<Session> SessionStore::Create(std::int64_t now, std::string& id) {
  auto raw = RandomHex(32);
  auto csrf = RandomHex(32);
  // Both numbers are drawn before the map is touched, so a failure leaves the sessions as they
  // were.
  if (!raw || !csrf) return std::nullopt;
  for (auto it = sessions_.begin(); it != sessions_.end();) it = it->second.expires <= now ? sessions_.erase(it) : ++it;
  // Ended sessions are gone by now. With 64 still live, the one that ends first goes, which leaves
  // 63 and room for the new one.
  while (sessions_.size() >= kMaxSessions) {
    auto oldest = std::min_element(sessions_.begin(), sessions_.end(),
                                   [](const auto& a, const auto& b) { return a.second.expires < b.second.expires; });
    sessions_.erase(oldest);
  }
  Session s{TokenHash(*raw), *csrf, now + kLifetimeSeconds};
  sessions_[s.idHash] = s;
  id = *raw;
  Save();
  return s;
}

const Session* SessionStore::Find(const std::string& id, std::int64_t now) const {
  // A cookie can hold any text; what is not 64 lower-case hex digits is turned away before it is
  // hashed.
  if (!IsHex(id, 64)) return nullptr;
  auto it = sessions_.find(TokenHash(id));
  if (it == sessions_.end() || it->second.expires <= now) return nullptr;
  // The pointer leads into the map: it is good until that session is erased, so do not keep it
  // across Create, End or EndAll.
  return &it->second;
}

void SessionStore::End(const std::string& id) {
  if (sessions_.erase(TokenHash(id)) > 0) Save();
}

void SessionStore::EndAll() {
  sessions_.clear();
  Save();
}

void LoginLimiter::Forget(std::int64_t nowMs) {
  for (auto it = records_.begin(); it != records_.end();) {
    Record& r = it->second;
    // At 100000 ms a failure from 40000 is forgotten, while one from 40001 still counts.
    r.failures.erase(std::remove_if(r.failures.begin(), r.failures.end(),
                                    [&](std::int64_t t) { return t <= nowMs - kWindowMs; }),
                     r.failures.end());
    // An address long quiet starts again from the first block's length.
    const bool quiet = r.failures.empty() && r.blockedUntil + kLongestBlockMs <= nowMs;
    it = quiet ? records_.erase(it) : ++it;
  }
}

std::int64_t LoginLimiter::Wait(const std::string& address, std::int64_t nowMs) const {
  auto it = records_.find(address);
  if (it == records_.end() || it->second.blockedUntil <= nowMs) return 0;
  return it->second.blockedUntil - nowMs;
}

std::int64_t LoginLimiter::Failed(const std::string& address, std::int64_t nowMs) {
  Forget(nowMs);
  Record& r = records_[address];
  r.failures.push_back(nowMs);
  if (static_cast<int>(r.failures.size()) < kTries) return Wait(address, nowMs);
  // Five failures from 0 to 4000 ms block the address until 64000. The list starts empty again, so
  // the next block needs five new failures; it lasts 120000 ms, the one after 240000, up to
  // kLongestBlockMs.
  r.failures.clear();
  r.blockedUntil = nowMs + r.nextBlockMs;
  r.nextBlockMs = std::min(r.nextBlockMs * 2, kLongestBlockMs);
  return r.blockedUntil - nowMs;
}

void LoginLimiter::Succeeded(const std::string& address) {
  auto it = records_.find(address);
  if (it != records_.end()) it->second.failures.clear();
}

}  // namespace web
