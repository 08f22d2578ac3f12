#pragma once
// Who is logged in, and who tried too often.
//
// A session is a random id of 256 bits in a cookie and a token of its own
// for the switching requests (the page sends it in X-CSRF-Token). The store
// keeps only each id's hash, with the token and the end of the session; it
// is kept in a file of the files folder, private to its owner, so that a
// restart of the program logs nobody out.
//
// The limiter counts wrong passwords per address: the fifth within a minute
// shuts the address out, for a minute the first time and twice as long each
// time after, up to a day.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/status.h"

namespace web {

constexpr const char* kSessionsFileName = "web-sessions.txt";

struct Session {
  std::string idHash;  // TokenHash of the cookie's id
  std::string csrf;
  std::int64_t expires = 0;  // Unix seconds
};

class SessionStore {
 public:
  static constexpr std::int64_t kLifetimeSeconds = 30 * 24 * 3600;
  static constexpr std::size_t kMaxSessions = 64;

  // path: the file the sessions are kept in; empty: memory only.
  explicit SessionStore(std::string path = {}) : path_(std::move(path)) {}

  // Reads the file; a missing one is no session. Sessions past their end
  // and lines that cannot be read are dropped.
  platform::Status Load(std::int64_t now);

  // A new session: its cookie id in id, and the session. Nothing when the
  // system gives no random numbers. The oldest session goes when there are
  // too many.
  std::optional<Session> Create(std::int64_t now, std::string& id);
  // The session of a cookie's id, unless it has ended.
  const Session* Find(const std::string& id, std::int64_t now) const;
  void End(const std::string& id);
  // Ends every session (a new password).
  void EndAll();

  // The last failure to keep the file, if any (the sessions live on in
  // memory).
  const platform::Status& SaveStatus() const { return saveStatus_; }

  // The file's text and its reading, for the tests and the fuzzer.
  static std::string Format(const std::map<std::string, Session>& sessions);
  static std::map<std::string, Session> Parse(const std::string& text, std::int64_t now);

 private:
  void Save();

  std::string path_;
  std::map<std::string, Session> sessions_;  // by idHash
  platform::Status saveStatus_;
};

class LoginLimiter {
 public:
  static constexpr int kTries = 5;
  static constexpr std::int64_t kWindowMs = 60 * 1000;
  static constexpr std::int64_t kFirstBlockMs = 60 * 1000;
  static constexpr std::int64_t kLongestBlockMs = 24 * 3600 * 1000;

  // Milliseconds the address must still wait, 0 when it may try.
  std::int64_t Wait(const std::string& address, std::int64_t nowMs) const;
  // A wrong password from address; returns the wait it now has (0: none).
  std::int64_t Failed(const std::string& address, std::int64_t nowMs);
  // A right one: the count starts again (a block already served is kept in
  // mind for the length of the next).
  void Succeeded(const std::string& address);

 private:
  struct Record {
    std::vector<std::int64_t> failures;
    std::int64_t blockedUntil = 0;
    std::int64_t nextBlockMs = kFirstBlockMs;
  };
  void Forget(std::int64_t nowMs);
  std::map<std::string, Record> records_;
};

}  // namespace web
