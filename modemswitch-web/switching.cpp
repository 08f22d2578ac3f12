/*
 * Runs switchings through the request tool's RunCommand on a worker thread, one after another, and
 * gives each result back on the thread that calls Collect. Start queues a job and StartNext runs
 * the front one; the worker leaves its result under mutex_ and then writes to the eventfd that
 * wakes the loop. Collect takes the result, joins the worker, calls the job's callback and starts
 * the next. queue_ and running_ belong to the loop's thread alone, so they need no lock.
 */
#include "modemswitch-web/switching.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "modemswitch-request/request_tool.h"

namespace web {

namespace {

// This machine's request tool system, in the language of the page that
// asked: the tool's sentences come back in the command's result.
class PageLanguageSystem : public request_tool::RequestSystem {
 public:
  PageLanguageSystem(std::unique_ptr<RequestSystem> system, bool russian)
      : system_(std::move(system)), russian_(russian) {}

  std::string DefaultFolder() override { return system_->DefaultFolder(); }
  std::string NormalizeFolder(const std::string& folder) override { return system_->NormalizeFolder(folder); }
  bool DefaultFolderIsMadeByModemswitch() override { return system_->DefaultFolderIsMadeByModemswitch(); }
  FolderKind LookAtFolder(const std::string& folder, platform::Status& why) override {
    return system_->LookAtFolder(folder, why);
  }
  LockAttempt TryLockFolder(const std::string& folder) override { return system_->TryLockFolder(folder); }
  request_tool::FileLook LookAtFile(const std::string& path) override { return system_->LookAtFile(path); }
  request_tool::KeyState ReadRequest(const std::string& path) override { return system_->ReadRequest(path); }
  platform::Status WriteRequest(const std::string& path, const std::string* value) override {
    return system_->WriteRequest(path, value);
  }
  bool IsMomentary(const platform::Status& status) override { return system_->IsMomentary(status); }
  platform::Status ReadLamp(const std::string& folder, request_tool::LampLook& out) override {
    return system_->ReadLamp(folder, out);
  }
  void Sleep(std::chrono::milliseconds span) override { system_->Sleep(span); }
  std::chrono::steady_clock::time_point Now() override { return system_->Now(); }
  void Out(const std::string& text) override { system_->Out(text); }
  void Err(const std::string& text) override { system_->Err(text); }
  // The one answer that is not passed on: the language follows the page's reader, not the settings
  // of this machine.
  bool Russian() override { return russian_; }

 private:
  std::unique_ptr<RequestSystem> system_;
  bool russian_;
};

request_tool::Options::Verb ToolVerb(SwitchVerb verb) {
  switch (verb) {
    case SwitchVerb::On:
      return request_tool::Options::Verb::On;
    case SwitchVerb::Off:
      return request_tool::Options::Verb::Off;
    case SwitchVerb::Toggle:
      return request_tool::Options::Verb::Toggle;
  }
  return request_tool::Options::Verb::Toggle;
}

// The tool's sentences as one text for the page: its last line ends none.
std::string Said(const request_tool::CommandResult& run) {
  std::string text = run.out + run.err;
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// RunCommand blocks until the tool's command is over, so this belongs on the worker thread and not
// on the loop's.
SwitchResult RunTool(const std::string& folder, SwitchVerb verb, int waitSeconds, bool russian) {
  PageLanguageSystem system(request_tool::MakeSystem(), russian);
  request_tool::Command command;
  command.verb = ToolVerb(verb);
  command.folder = folder;
  command.wait = std::chrono::seconds(waitSeconds);
  const request_tool::CommandResult run = request_tool::RunCommand(command, system);
  SwitchResult result;
  result.message = Said(run);
  switch (run.code) {
    case request_tool::kDone:
      result.kind = SwitchResult::Kind::Done;
      break;
    case request_tool::kNotRunning:
      result.kind = SwitchResult::Kind::NotRunning;
      break;
    case request_tool::kNoAnswer:
      result.kind = SwitchResult::Kind::NoAnswer;
      break;
    // Any other exit code counts as a failure; message then holds what the tool said about it.
    default:
      result.kind = SwitchResult::Kind::Failed;
      break;
  }
  return result;
}

}  // namespace

Switcher::Switcher(std::string folder, int waitSeconds) : folder_(std::move(folder)), waitSeconds_(waitSeconds) {
  // Non-blocking, so that the read in Collect returns at once when nothing was written. A failure
  // leaves -1, which Ready reports.
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

Switcher::~Switcher() {
  // Destroying a thread that is still joinable ends the program, so a running worker is waited
  // for. The descriptor is closed after that, because the worker's last step writes to it.
  if (worker_.joinable()) worker_.join();
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

void Switcher::Start(SwitchVerb verb, bool russian, std::function<void(const SwitchResult&)> done) {
  queue_.push_back({verb, russian, std::move(done)});
  // While a job runs, a new one only waits in the queue and Collect starts it later: two calls in
  // a row give one thread and a queue of two.
  if (!running_) StartNext();
}

void Switcher::StartNext() {
  if (queue_.empty()) return;
  running_ = true;
  // The job stays at the front while it runs. The thread takes copies of verb and language, so it
  // does not touch the queue.
  const Job& job = queue_.front();
  worker_ = std::thread([this, verb = job.verb, russian = job.russian] {
    SwitchResult result = RunTool(folder_, verb, waitSeconds_, russian);
    {
      std::lock_guard<std::mutex> hold(mutex_);
      result_ = std::move(result);
      // Set before the eventfd is written, so the result is there when the wake reaches Collect.
      finished_ = true;
    }
    const std::uint64_t one = 1;
    (void)!::write(wakeFd_, &one, sizeof one);
  });
}

void Switcher::Collect() {
  // The read sets the eventfd's counter back to 0; left unread, it would stay readable and wake
  // the loop again and again.
  std::uint64_t count = 0;
  (void)!::read(wakeFd_, &count, sizeof count);
  SwitchResult result;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    if (!finished_) return;
    finished_ = false;
    result = result_;
  }
  // The worker has at most its write left, so this wait is short. It must come before StartNext,
  // since assigning to a joinable thread ends the program.
  worker_.join();
  running_ = false;
  Job job = std::move(queue_.front());
  queue_.pop_front();
  job.done(result);
  StartNext();
}

}  // namespace web
