#include "modemswitch-request/session.h"

#include "modemswitch-request/request_messages.h"
#include "platform/status_words.h"

namespace request_tool {

namespace {

using std::chrono::milliseconds;

// Tools hold the folder's lock for a few milliseconds; one that is still
// held after this long is held by something else.
constexpr milliseconds kLockPatience{10000};
constexpr milliseconds kLockRetry{10};

std::string FolderOf(RequestSystem& sys, const Options& options) {
  return options.folder ? sys.NormalizeFolder(*options.folder) : sys.DefaultFolder();
}

}  // namespace

Session::Session(RequestSystem& system, const Options& options)
    : sys(system),
      options(options),
      russian(system.Russian()),
      folder(FolderOf(system, options)),
      path(folder + kRequestFileName) {}

std::string Session::Cause(const platform::Status& status) const { return platform::CauseWords(status, russian); }

std::string Session::NotWritten() const {
  return options.verb == Options::Verb::Status ? std::string() : messages::NotWritten(russian);
}

Step Session::CheckFolder() {
  platform::Status why;
  switch (sys.LookAtFolder(folder, why)) {
    case RequestSystem::FolderKind::Folder:
      return std::nullopt;
    case RequestSystem::FolderKind::Missing: {
      const bool hint = !options.folder && sys.DefaultFolderIsMadeByModemswitch();
      Err(messages::NoSuchFolder(russian, folder) + (hint ? messages::MadeAtFirstStart(russian) : std::string()) +
          NotWritten());
      return kFolderMissing;
    }
    case RequestSystem::FolderKind::NotAFolder:
      Err(messages::NotAFolder(russian, folder) + NotWritten());
      return kFolderMissing;
    case RequestSystem::FolderKind::NoAccess:
      Err(messages::FolderUnreachable(russian, folder, Cause(why)) + NotWritten());
      return options.verb == Options::Verb::Status ? kNotReadable : kNotWritable;
  }
  return kInternalError;
}

std::unique_ptr<RequestSystem::Lock> Session::LockOrSay(const std::string& consequence, const std::string& opening) {
  const auto giveUp = sys.Now() + kLockPatience;
  for (;;) {
    RequestSystem::LockAttempt attempt = sys.TryLockFolder(folder);
    if (attempt.lock) return std::move(attempt.lock);
    if (!attempt.busy) {
      Err(opening + messages::CannotLock(russian, folder, Cause(attempt.status)) + consequence);
      return nullptr;
    }
    if (sys.Now() >= giveUp) {
      Err(opening + messages::LockHeldTooLong(russian, folder, std::to_string(kLockPatience.count() / 1000)) +
          consequence);
      return nullptr;
    }
    sys.Sleep(kLockRetry);
  }
}

std::unique_ptr<RequestSystem::Lock> Session::LockToWrite() {
  return LockOrSay(messages::WithoutLockNotWritten(russian));
}

Step Session::ReadLamp(LampLook& lamp) {
  const platform::Status read = sys.ReadLamp(folder, lamp);
  if (read.ok()) return std::nullopt;
  Err(messages::StateFileUnreadable(russian, Cause(read)) + NotWritten());
  return kNotReadable;
}

ExitCode Session::NotReadable(const FileLook& look) {
  const std::string why = look.kind == FileLook::Kind::NotAFile ? messages::NotAFileCause(russian) : Cause(look.status);
  Err(messages::RequestFileUnreadable(russian, path, why) + NotWritten());
  return kNotReadable;
}

ExitCode Session::KeepsChanging() {
  Err(messages::KeepsChanging(russian, path) + NotWritten());
  return kNotReadable;
}

ExitCode Session::NotRunning() {
  Err(messages::NotRunning(russian, folder));
  return kNotRunning;
}

}  // namespace request_tool
