#include "modemswitch-request/request_file.h"

#include <algorithm>

namespace request_tool {

namespace {

using std::chrono::milliseconds;

// A file another program holds for a moment (Windows refuses a file in use)
// gets this many tries before the write counts as failed.
constexpr int kWriteTries = 5;
constexpr milliseconds kWriteRetry{50};
// Looks at a file that keeps changing before the tool gives up on it.
constexpr int kObserveTries = 5;

}  // namespace

Observation Observe(RequestSystem& sys, const std::string& path) {
  Observation o;
  for (int attempt = 0; attempt < kObserveTries; ++attempt) {
    o.look = sys.LookAtFile(path);
    if (o.look.kind != FileLook::Kind::Readable) return o;
    o.key = sys.ReadRequest(path);
    FileLook after = sys.LookAtFile(path);
    if (after.kind == FileLook::Kind::Readable && after.identity == o.look.identity) return o;
  }
  o.stable = false;
  return o;
}

platform::Status WriteRequestRetrying(RequestSystem& sys, const std::string& path, const std::string* value) {
  platform::Status written;
  for (int attempt = 0; attempt < kWriteTries; ++attempt) {
    if (attempt > 0) sys.Sleep(kWriteRetry);
    written = sys.WriteRequest(path, value);
    if (written.ok() || !sys.IsMomentary(written)) break;
  }
  return written;
}

bool PollUntil(RequestSystem& sys, std::chrono::steady_clock::time_point deadline, const std::function<bool()>& look) {
  for (;;) {
    const auto now = sys.Now();
    if (now >= deadline) return false;
    sys.Sleep(std::min<milliseconds>(kPollPeriod, std::chrono::ceil<milliseconds>(deadline - now)));
    if (look()) return true;
  }
}

}  // namespace request_tool
