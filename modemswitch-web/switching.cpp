#include "modemswitch-web/switching.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "modemswitch-request/request_tool.h"

namespace web {

namespace {

// The request tool's system with its words caught instead of printed, in the
// language of the page that asked.
class CapturingSystem : public request_tool::RequestSystem {
 public:
  CapturingSystem(std::unique_ptr<RequestSystem> system, bool russian) : system_(std::move(system)), russian_(russian) {}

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
  platform::Status ReadLamp(const std::string& folder, request_tool::LampLook& out) override {
    return system_->ReadLamp(folder, out);
  }
  void Sleep(std::chrono::milliseconds span) override { system_->Sleep(span); }
  std::chrono::steady_clock::time_point Now() override { return system_->Now(); }
  void Out(const std::string& text) override { said_ += text; }
  void Err(const std::string& text) override { said_ += text; }
  bool Russian() override { return russian_; }

  std::string Said() const {
    std::string text = said_;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
  }

 private:
  std::unique_ptr<RequestSystem> system_;
  bool russian_;
  std::string said_;
};

const char* VerbWord(SwitchVerb verb) {
  switch (verb) {
    case SwitchVerb::On:
      return "on";
    case SwitchVerb::Off:
      return "off";
    case SwitchVerb::Toggle:
      return "toggle";
  }
  return "toggle";
}

SwitchResult RunTool(const std::string& folder, SwitchVerb verb, int waitSeconds, bool russian) {
  CapturingSystem system(request_tool::MakeSystem(), russian);
  const int code = request_tool::Run({VerbWord(verb), "--folder", folder, "--wait", std::to_string(waitSeconds)}, system);
  SwitchResult result;
  result.message = system.Said();
  switch (code) {
    case request_tool::kDone:
      result.kind = SwitchResult::Kind::Done;
      break;
    case request_tool::kNotRunning:
      result.kind = SwitchResult::Kind::NotRunning;
      break;
    case request_tool::kNoAnswer:
      result.kind = SwitchResult::Kind::NoAnswer;
      break;
    default:
      result.kind = SwitchResult::Kind::Failed;
      break;
  }
  return result;
}

}  // namespace

Switcher::Switcher(std::string folder, int waitSeconds) : folder_(std::move(folder)), waitSeconds_(waitSeconds) {
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

Switcher::~Switcher() {
  if (worker_.joinable()) worker_.join();
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

void Switcher::Start(SwitchVerb verb, bool russian, std::function<void(const SwitchResult&)> done) {
  queue_.push_back({verb, russian, std::move(done)});
  if (!running_) StartNext();
}

void Switcher::StartNext() {
  if (queue_.empty()) return;
  running_ = true;
  const Job& job = queue_.front();
  worker_ = std::thread([this, verb = job.verb, russian = job.russian] {
    SwitchResult result = RunTool(folder_, verb, waitSeconds_, russian);
    {
      std::lock_guard<std::mutex> hold(mutex_);
      result_ = std::move(result);
      finished_ = true;
    }
    const std::uint64_t one = 1;
    (void)!::write(wakeFd_, &one, sizeof one);
  });
}

void Switcher::Collect() {
  std::uint64_t count = 0;
  (void)!::read(wakeFd_, &count, sizeof count);
  SwitchResult result;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    if (!finished_) return;
    finished_ = false;
    result = result_;
  }
  worker_.join();
  running_ = false;
  Job job = std::move(queue_.front());
  queue_.pop_front();
  job.done(result);
  StartNext();
}

}  // namespace web
